#include <gtest/gtest.h>

#include "conversion/CrossFade.h"
#include "conversion/CrossFadeFrames.h"
#include "tests/avi/AviBytes.h"

// In-between frames written straight into the file must be byte for byte
// the frames of crossFade's output image, for every size of the two images
// against the frame, on both sides of the size where the blend table pays.
namespace kestrio {
namespace {

using Bytes = std::vector<std::uint8_t>;

BitmapImage patterned(std::int32_t width, std::int32_t height, unsigned seed) {
  BitmapImage image;
  EXPECT_TRUE(image.setSize(width, height));
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      const unsigned v = (static_cast<unsigned>(x) * 2654435761u) ^ (static_cast<unsigned>(y) * 40503u) ^ seed;
      image.pixelAt(x, y) = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                             static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    }
  }
  return image;
}

TEST(CrossFadeFrames, MatchTheFramesOfTheCrossFadedImage) {
  struct Case {
    const char* name;
    std::int32_t currentWidth, currentHeight, nextWidth, nextHeight, frameWidth, frameHeight;
  };
  for (const Case& c : std::vector<Case>{
           {"same sizes", 5, 3, 5, 3, 5, 3},
           {"next smaller", 5, 3, 2, 1, 5, 3},
           {"next larger", 3, 2, 7, 5, 3, 2},
           {"current smaller than the frame", 3, 2, 3, 2, 6, 4},
           {"current larger than the frame", 7, 5, 7, 5, 4, 3},
           {"large enough for the table", 160, 150, 150, 160, 160, 150},
           {"table, next smaller and frame narrower", 250, 120, 90, 70, 240, 130}}) {
    SCOPED_TRACE(c.name);
    const BitmapImage current = patterned(c.currentWidth, c.currentHeight, 1);
    const BitmapImage next = patterned(c.nextWidth, c.nextHeight, 2);
    AviStreamParams p;
    p.frameWidth = c.frameWidth;
    p.frameHeight = c.frameHeight;
    p.frameBytes = computeFrameBytes(c.frameWidth, c.frameHeight);
    const CrossFadeFrames frames(current, next, p);
    for (const auto& [step, count] : {std::pair{0, 4}, std::pair{1, 4}, std::pair{3, 10}, std::pair{6, 7}}) {
      BitmapImage output;
      ASSERT_TRUE(output.setSize(current.getWidth(), current.getHeight()));
      crossFade(current, next, step, count, output);
      const Bytes expected = testing::bytesWrittenBy([&](platform::BufferedOutput& out) { writeFrameChunk(out, output, p); });
      const Bytes written = testing::bytesWrittenBy([&](platform::BufferedOutput& out) { frames.writeFrame(out, step, count); });
      EXPECT_EQ(written, expected) << "step " << step << " of " << count;
    }
  }
}

}  // namespace
}  // namespace kestrio
