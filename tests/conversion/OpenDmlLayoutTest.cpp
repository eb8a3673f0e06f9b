#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

#include "conversion/OpenDmlLayout.h"
#include "tests/conversion/AviBytes.h"
#include "tests/support/AviWalker.h"
#include "tests/support/FrameChunkOfImage.h"
#include "tests/support/ScratchFolder.h"

namespace kestrio {
namespace {

using testing::streamOf;

// Frame j is one colour, j's low bytes, so a reader can tell which frame it got.
BitmapImage frameImage(const AviStreamParams& p, std::int32_t j) {
  BitmapImage image;
  EXPECT_TRUE(image.setSize(p.frameWidth, p.frameHeight));
  for (std::int32_t y = 0; y < p.frameHeight; ++y) {
    for (std::int32_t x = 0; x < p.frameWidth; ++x) {
      image.pixelAt(x, y) = {static_cast<std::uint8_t>(j), static_cast<std::uint8_t>(j >> 8), 7, 0};
    }
  }
  return image;
}

void writeFile(const std::string& path, const OpenDmlLayout& layout, const AviStreamParams& p) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  {
    AviOutput out(file, 4096);
    layout.writeHeaders(out);
    for (std::int32_t j = 0; j < p.frameCount; ++j) {
      layout.writeBeforeFrame(out, j);
      writeFrameChunk(out, frameImage(p, j), p);
    }
    layout.writeEnd(out);
    EXPECT_TRUE(out.flush());
  }
  std::fclose(file);
}

// Small segment limits give many segments from a few bytes; the checker
// then holds every size, count and offset against the chunks as written.
TEST(OpenDmlLayout, EverySegmentAndIndexAgreesWithTheChunks) {
  struct Case {
    const char* name;
    std::int32_t width, height, frames;
    std::uint64_t limit;
    bool oneSegment;
  };
  for (const Case& c :
       {Case{"one segment", 2, 2, 5, 4096, true}, Case{"two segments", 2, 2, 133, 4096, false},
        Case{"many segments", 3, 1, 2000, 2048, false}, Case{"large frames, few a segment", 16, 16, 6, 1648, false}}) {
    SCOPED_TRACE(c.name);
    const AviStreamParams p = streamOf(c.width, c.height, c.frames);
    const auto layout = OpenDmlLayout::plan(p, c.limit);
    ASSERT_TRUE(layout);
    std::int32_t counted = 0;
    for (std::uint32_t s = 0; s < layout->segmentCount(); ++s) {
      EXPECT_EQ(layout->firstFrameOf(s), counted);
      counted += layout->framesIn(s);
    }
    EXPECT_EQ(counted, c.frames);

    const testing::ScratchFolder folder;
    const std::string path = folder.file("odml.avi");
    writeFile(path, *layout, p);
    const testing::AviStructure found = testing::walkAviFile(path, c.limit);
    EXPECT_EQ(found.problem, "");
    EXPECT_TRUE(found.openDml);
    EXPECT_EQ(found.segments, layout->segmentCount());
    EXPECT_EQ(found.frames, static_cast<std::uint64_t>(c.frames));
    EXPECT_EQ(found.fileBytes, layout->fileBytes());
    for (std::uint32_t s = 0; s < found.segments && s < layout->segmentCount(); ++s) {
      EXPECT_EQ(found.framesPerSegment[s], static_cast<std::uint64_t>(layout->framesIn(s))) << s;
    }
    EXPECT_EQ(layout->segmentCount() == 1, c.oneSegment);
  }
}

// Counts up to 2^31 - 1 frames are planned in 64-bit arithmetic: every
// segment stays within 1 GiB and the segments add up to the whole file.
TEST(OpenDmlLayout, TheLargestFrameCountsFitTheirFields) {
  struct Case {
    std::int32_t width, height;
  };
  for (const Case c : {Case{1, 1}, Case{64, 64}, Case{1920, 1080}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const AviStreamParams p = streamOf(c.width, c.height, std::numeric_limits<std::int32_t>::max());
    const auto layout = OpenDmlLayout::plan(p);
    ASSERT_TRUE(layout);
    const std::uint32_t segments = layout->segmentCount();
    const std::uint32_t last = segments - 1;
    EXPECT_EQ(std::int64_t{layout->firstFrameOf(last)} + layout->framesIn(last), std::int64_t{p.frameCount});
    std::uint64_t frames = 0;
    for (std::uint32_t s = 0; s < segments; ++s) {
      const std::uint64_t end = s + 1 < segments ? layout->segmentOffset(s + 1) : layout->fileBytes();
      EXPECT_LE(end - layout->segmentOffset(s), avi::kSegmentLimit) << s;
      frames += static_cast<std::uint64_t>(layout->framesIn(s));
    }
    EXPECT_EQ(frames, std::uint64_t{std::numeric_limits<std::int32_t>::max()});
    // Every frame costs its chunk and its ix00 entry, the first segment's also an idx1 entry.
    const std::uint64_t perFrame = 8 + p.frameBytes + 8;
    EXPECT_GT(layout->fileBytes(), frames * perFrame + 16 * static_cast<std::uint64_t>(layout->framesIn(0)));
    EXPECT_LT(layout->fileBytes(), frames * perFrame + 16 * static_cast<std::uint64_t>(layout->framesIn(0)) +
                                       std::uint64_t{segments} * 128 + 4096);
  }
}

TEST(OpenDmlLayout, RefusesWhatNoSegmentCanHold) {
  EXPECT_FALSE(OpenDmlLayout::plan(streamOf(40000, 40000, 2)));  // a frame over 1 GiB
  EXPECT_FALSE(OpenDmlLayout::plan(streamOf(16, 16, 3), 600));   // the headers fill the segment
  EXPECT_TRUE(OpenDmlLayout::plan(streamOf(18000, 18000, 2)));   // 972 MB frames, one a segment
  // As many segments as frames: the first segment cannot list them all.
  EXPECT_FALSE(OpenDmlLayout::plan(streamOf(18000, 18000, std::numeric_limits<std::int32_t>::max())));
}

}  // namespace
}  // namespace kestrio
