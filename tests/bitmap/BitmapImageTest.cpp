#include <gtest/gtest.h>

#include "tests/support/BitmapImage.h"
#include "tests/support/BmpTestFiles.h"
#include "tests/support/Matchers.h"

namespace kestrio {
namespace {

using testing::bgra;

TEST(BitmapImage, NewImageIsOneWhitePixelOfTwentyFourBits) {
  const BitmapImage image;
  EXPECT_EQ(image.getWidth(), 1);
  EXPECT_EQ(image.getHeight(), 1);
  EXPECT_EQ(image.getBitDepth(), 24);
  EXPECT_FALSE(image.hasPalette());
  EXPECT_EQ(image.pixelAt(0, 0), kWhitePixel);
  EXPECT_EQ(image.xPixelsPerMeter(), 0);
  EXPECT_EQ(image.yPixelsPerMeter(), 0);
}

TEST(BitmapImage, PixelAtPullsOutsideCoordinatesToTheNearestEdge) {
  BitmapImage image;
  ASSERT_TRUE(image.setSize(4, 3));
  for (std::int32_t y = 0; y < 3; ++y) {
    for (std::int32_t x = 0; x < 4; ++x)
      image.pixelAt(x, y) = bgra(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 9);
  }
  struct Case {
    std::int32_t x, y, expectX, expectY;
  };
  for (const Case c : {Case{-5, 1000000, 0, 2}, Case{7, -1, 3, 0}, Case{2, 1, 2, 1}, Case{INT32_MIN, INT32_MAX, 0, 2},
                       Case{INT32_MAX, INT32_MIN, 3, 0}}) {
    EXPECT_EQ(image.pixelAt(c.x, c.y),
              bgra(static_cast<std::uint8_t>(c.expectX), static_cast<std::uint8_t>(c.expectY), 9))
        << c.x << ", " << c.y;
  }
}

TEST(BitmapImage, SetSizeRefusesSizesBelowOneAndChangesNothing) {
  BitmapImage image;
  ASSERT_TRUE(image.setSize(2, 3));
  image.pixelAt(1, 1) = bgra(1, 2, 3, 4);
  for (auto [w, h] : {std::pair{0, 5}, std::pair{5, -1}, std::pair{INT32_MIN, 1}}) {
    EXPECT_FALSE(image.setSize(w, h));
    EXPECT_EQ(image.getWidth(), 2);
    EXPECT_EQ(image.getHeight(), 3);
    EXPECT_EQ(image.pixelAt(1, 1), bgra(1, 2, 3, 4));
  }
}

TEST(BitmapImage, SetSizeWhitensEveryPixelEvenAtTheSameSize) {
  BitmapImage image;
  ASSERT_TRUE(image.setSize(2, 2));
  for (std::int32_t i = 0; i < 4; ++i) image.pixelAt(i % 2, i / 2) = bgra(1, 2, 3, 4);
  ASSERT_TRUE(image.setBitDepth(8));
  ASSERT_TRUE(image.setSize(2, 2));
  EXPECT_EQ(testing::pixelsOf(image), std::vector<BgraPixel>(4, kWhitePixel));
  EXPECT_EQ(image.getBitDepth(), 8);  // depth and palette stay
  EXPECT_EQ(image.palette().size(), 256u);
}

TEST(BitmapImage, SetSizeRefusesAGridWhoseMemoryCannotBeHad) {
  BitmapImage image;
  EXPECT_FALSE(image.setSize(INT32_MAX, INT32_MAX));  // 2^64 bytes
  EXPECT_EQ(image.getWidth(), 1);
  EXPECT_EQ(image.pixelAt(0, 0), kWhitePixel);
}

TEST(BitmapImage, SetBitDepthGivesPaletteDepthsTheirStandardTable) {
  BitmapImage image;
  image.pixelAt(0, 0) = bgra(5, 6, 7, 8);

  ASSERT_TRUE(image.setBitDepth(1));
  ASSERT_EQ(image.palette().size(), 2u);
  EXPECT_EQ(image.palette()[0], bgra(0, 0, 0));
  EXPECT_EQ(image.palette()[1], bgra(255, 255, 255));

  ASSERT_TRUE(image.setBitDepth(4));
  ASSERT_EQ(image.palette().size(), 16u);
  // (red, green, blue) by entry: half intensity below 8, light grey at 8.
  EXPECT_EQ(image.palette()[1], bgra(0, 0, 128));
  EXPECT_EQ(image.palette()[6], bgra(128, 128, 0));
  EXPECT_EQ(image.palette()[7], bgra(128, 128, 128));
  EXPECT_EQ(image.palette()[8], bgra(192, 192, 192));
  EXPECT_EQ(image.palette()[9], bgra(0, 0, 255));
  EXPECT_EQ(image.palette()[12], bgra(255, 0, 0));
  EXPECT_EQ(image.palette()[15], bgra(255, 255, 255));

  ASSERT_TRUE(image.setBitDepth(8));
  ASSERT_EQ(image.palette().size(), 256u);
  EXPECT_EQ(image.palette()[7], bgra(192, 192, 192));
  EXPECT_EQ(image.palette()[9], bgra(240, 202, 166));
  EXPECT_EQ(image.palette()[10], bgra(0, 32, 64));       // cube: red (10 mod 8) × 32, green 1 × 32
  EXPECT_EQ(image.palette()[245], bgra(192, 192, 160));  // red 5 × 32, green 6 × 32, blue 3 × 64
  EXPECT_EQ(image.palette()[246], bgra(240, 251, 255));
  EXPECT_EQ(image.palette()[247], bgra(164, 160, 160));
  EXPECT_EQ(image.palette()[248], bgra(128, 128, 128));
  EXPECT_EQ(image.palette()[252], bgra(255, 0, 0));

  EXPECT_EQ(image.pixelAt(0, 0), bgra(5, 6, 7, 8));  // pixels are never converted
}

TEST(BitmapImage, SetBitDepthRefusesOtherDepthsAndHigherDepthsDropThePalette) {
  BitmapImage image;
  ASSERT_TRUE(image.setBitDepth(8));
  for (std::int32_t bits : {0, 2, 3, 15, 64, -8}) {
    EXPECT_FALSE(image.setBitDepth(bits)) << bits;
    EXPECT_EQ(image.getBitDepth(), 8);
    EXPECT_EQ(image.palette().size(), 256u);
  }
  ASSERT_TRUE(image.setBitDepth(24));
  EXPECT_FALSE(image.hasPalette());
  EXPECT_TRUE(image.palette().empty());
  EXPECT_FALSE(image.fillStandardPalette());
}

}  // namespace
}  // namespace kestrio
