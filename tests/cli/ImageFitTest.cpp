#include "cli/ImageFit.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bitmap/ByteSource.h"
#include "cli/FrameThreads.h"
#include "tests/support/BmpFileWriter.h"

// The reference: the resizer itself, once over the whole picture.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb_image_resize.h>

namespace kestrio::cli {
namespace {

// The fit's bands of rows, on the waiting thread or on helpers, give the
// bytes of one resample of the whole picture: no seam, no row lost or
// shifted, also where a band has no row at all.
TEST(ImageFit, BandsGiveTheBytesOfOneWholeResample) {
  struct Case {
    FrameSize source, frame;
    bool fill;
  };
  // The frames keep the pictures' shape, so the fitted area is the frame.
  const Case cases[] = {
      {{64, 48}, {40, 30}, false},  // shrunk
      {{20, 15}, {56, 42}, false},  // enlarged
      {{32, 24}, {4, 3}, false},    // fewer rows than bands
      {{36, 27}, {20, 15}, true},
  };
  FrameThreads helpers(5);
  for (const Case& c : cases) {
    const testing::BmpLayout layout = testing::patterned(c.source.width, c.source.height, 24, 7);
    const std::vector<std::uint8_t> file = testing::encodeBmp(layout);
    const std::size_t stored = testing::storedRowBytes(c.source.width, 24);
    std::vector<std::uint8_t> pixels;
    for (std::int32_t row = 0; row < c.source.height; ++row) {
      const auto start = layout.rows.begin() + static_cast<std::ptrdiff_t>(stored * static_cast<std::size_t>(row));
      pixels.insert(pixels.end(), start, start + 3 * c.source.width);
    }
    std::vector<std::uint8_t> whole(3 * static_cast<std::size_t>(c.frame.width) * c.frame.height);
    ASSERT_TRUE(stbir_resize_uint8_srgb(pixels.data(), c.source.width, c.source.height, 0, whole.data(), c.frame.width,
                                        c.frame.height, 0, 3, STBIR_ALPHA_CHANNEL_NONE, 0));
    for (FrameThreads* on : {static_cast<FrameThreads*>(nullptr), &helpers}) {
      BmpRowReader reader(std::make_unique<MemorySource>(file));
      const MadeImage made = fitToFrame(reader, c.frame, FitStyle{c.fill, {}}, on);
      EXPECT_EQ(made.size, c.frame);
      EXPECT_EQ(made.bgr, whole) << c.source.width << " x " << c.source.height << " into " << c.frame.width << " x "
                                 << c.frame.height << (on ? " on helpers" : " on one thread");
    }
  }
}

}  // namespace
}  // namespace kestrio::cli
