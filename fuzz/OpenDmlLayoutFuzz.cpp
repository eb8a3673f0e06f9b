// Bytes become a small frame size, a frame count, a rate and a segment limit
// small enough that a few frames need many segments. A layout planned must be
// written to exactly the bytes it planned, and the file must walk clean:
// every segment within the limit, every index entry inside its segment and
// pointing at a frame, the frames where the plan put them.
#include <cstdio>
#include <cstring>

#include "conversion/OpenDmlLayout.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/MemoryFile.h"
#include "tests/support/AviWalker.h"

using kestrio::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  kestrio::AviStreamParams p;
  p.frameWidth = 1 + data[0] % 4;
  p.frameHeight = 1 + data[1] % 4;
  std::uint16_t frames, limit;
  std::memcpy(&frames, data + 2, 2);
  std::memcpy(&limit, data + 4, 2);
  p.frameCount = 1 + frames % 64;
  p.frameRate = 0.01 * (1 + data[6] + 256 * data[7]);
  p.frameBytes = kestrio::computeFrameBytes(p.frameWidth, p.frameHeight);
  const std::uint64_t segmentLimit = 256 + limit % 2048;

  const auto layout = kestrio::OpenDmlLayout::plan(p, segmentLimit);
  if (!layout) return 0;
  require(layout->segmentCount() >= 1, "a layout has a segment");
  kestrio::fuzzing::MemoryFile memory;
  require(memory.file != nullptr, "a memory file opens");
  {
    kestrio::AviOutput out(memory.file, 4096);
    layout->writeHeaders(out);
    const std::vector<std::uint8_t> frame(p.frameBytes, 0x5A);
    for (std::int32_t j = 0; j < p.frameCount; ++j) {
      layout->writeBeforeFrame(out, j);
      kestrio::writeFrameChunkHeader(out, p);
      out.write(frame.data(), frame.size());
    }
    layout->writeEnd(out);
    require(out.flush(), "the memory file takes every byte");
  }
  require(std::fflush(memory.file) == 0, "the memory file is flushed");
  require(memory.size == layout->fileBytes(), "the bytes written are the bytes planned");

  const auto file = std::span(reinterpret_cast<const std::uint8_t*>(memory.bytes), memory.size);
  const kestrio::testing::AviStructure walked = kestrio::testing::walkAviBytes(file, segmentLimit);
  if (!walked.problem.empty()) std::fprintf(stderr, "%s\n", walked.problem.c_str());
  require(walked.problem.empty(), "the file walks clean");
  require(walked.openDml && walked.segments == layout->segmentCount(), "the segments are those planned");
  require(walked.frames == static_cast<std::uint64_t>(p.frameCount), "every frame is in the file");
  for (std::uint32_t s = 0; s < layout->segmentCount(); ++s) {
    require(walked.framesPerSegment[s] == static_cast<std::uint64_t>(layout->framesIn(s)),
            "each segment holds the frames planned for it");
    require(s == 0 || layout->firstFrameOf(s) == layout->firstFrameOf(s - 1) + layout->framesIn(s - 1),
            "each segment starts where the one before ends");
  }
  return 0;
}
