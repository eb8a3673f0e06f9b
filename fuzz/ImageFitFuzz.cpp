// Bytes become a frame size and a BMP file in memory, which --fit scales into
// the frame. Whatever size the header declares, the result is the frame or
// the one white pixel of an unread entry, and the heap it takes at its peak
// follows the frame, never the declared grid: the reduced copy, the
// resampler's buffers and the frame itself, each a bounded multiple of the
// frame's pixels or sides.
#include <memory>

#include "cli/ImageFit.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PeakAllocation.h"

using kestrio::fuzzing::require;

namespace {

constexpr std::int32_t kLargestSide = 64;  // a larger frame only slows each run

// The reduction keeps at most 8 source pixels a fitted pixel each way (64
// a pixel, 3 bytes each); the resampler's weights and rows take a few KiB a
// pixel of either side; the frame and the fitted picture 3 bytes a pixel.
std::size_t heapBound(kestrio::FrameSize frame) {
  const auto pixels = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
  const auto sides = static_cast<std::size_t>(frame.width + frame.height);
  return (std::size_t{1} << 20) + pixels * (64 * 3 + 2 * 3) + sides * 8192;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const kestrio::FrameSize frame{1 + data[0] % kLargestSide, 1 + data[1] % kLargestSide};
  const kestrio::fuzzing::Bytes bmp(data + 2, size - 2);
  // Every declared row is read, past the data's end too, so a grid of many
  // pixels only slows the search (under ASan, 2^27 x 1 at 16 bits takes
  // longer than a run may); the tool's tests hold those to their bounds.
  if (size >= 2 + 26 && kestrio::fuzzing::claimsCostlyGrid(bmp, std::int64_t{1} << 16)) return -1;
  kestrio::MadeImage image;
  const std::size_t peak = kestrio::fuzzing::PeakAllocation::during([&] {
    kestrio::BmpRowReader reader(std::make_unique<kestrio::MemorySource>(bmp));
    image = kestrio::cli::fitToFrame(reader, frame);
  });
  if (kestrio::fuzzing::PeakAllocation::kMeasured && peak > heapBound(frame)) {
    std::fprintf(stderr, "peak heap %zu bytes for a frame of %d x %d\n", peak, frame.width, frame.height);
    require(false, "the heap follows the frame, not the declared grid");
  }
  const bool framed = image.size == frame;
  require(framed || (image.size == kestrio::FrameSize{1, 1}), "the result is the frame or the white pixel");
  require(image.bgr.size() == 3 * static_cast<std::size_t>(image.size.width) * image.size.height,
          "the pixels fill the result");
  return 0;
}
