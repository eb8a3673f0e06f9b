#include <gtest/gtest.h>

#include "conversion/AviWriter.h"
#include "tests/conversion/AviBytes.h"
#include "tests/support/BmpTestFiles.h"
#include "tests/support/FrameChunkOfImage.h"

namespace kestrio {
namespace {

using testing::bytesWrittenBy;
using testing::fourCCAt;
using testing::streamOf;
using testing::u16At;
using testing::u32At;
using Bytes = std::vector<std::uint8_t>;

Bytes wholeFile(const AviStreamParams& p, const BitmapImage& image) {
  return bytesWrittenBy([&](platform::BufferedOutput& out) {
    writeAviHeaders(out, p);
    for (std::int32_t i = 0; i < p.frameCount; ++i) writeFrameChunk(out, image, p);
    writeAviIndex(out, p);
  });
}

TEST(AviWriter, FrameAndFileSizes) {
  const std::uint64_t rowsByWidth[] = {4, 8, 12, 12, 16, 20, 24, 24};
  for (std::int32_t width = 1; width <= 8; ++width) {
    EXPECT_EQ(computeFrameBytes(width, 3), 3 * rowsByWidth[width - 1]) << width;
  }
  EXPECT_EQ(computeFrameBytes(40000, 40000), 4800000000u);  // beyond 32 bits, never wrapped
  EXPECT_EQ(computeRiffSize(streamOf(40000, 40000, 1)), 4800000248u);
  EXPECT_EQ(computeRiffSize(streamOf(2, 2, 1)), 264u);
  EXPECT_EQ(computeRiffSize(streamOf(2, 2, 5)), 424u);
  // The largest sizes saturate instead of wrapping.
  EXPECT_EQ(computeRiffSize(streamOf(INT32_MAX, INT32_MAX, INT32_MAX)), UINT64_MAX);
}

TEST(AviWriter, MicrosPerFrameTruncatesTowardZero) {
  struct Case {
    double rate;
    std::uint32_t micros;
  };
  for (const Case c : {Case{30.0, 33333}, Case{29.97, 33366}, Case{2997 * 0.01, 33366}, Case{25.0, 40000},
                       Case{0.01, 100000000}, Case{1000000.0, 1}, Case{1000001.0, 0}, Case{1e-9, UINT32_MAX}}) {
    EXPECT_EQ(computeMicrosPerFrame(c.rate), c.micros) << c.rate;
  }
}

TEST(AviWriter, TwoByTwoFrameLaysOutEveryField) {
  BitmapImage image;
  ASSERT_TRUE(image.setSize(2, 2));
  image.pixelAt(0, 0) = {1, 2, 3, 200};  // top row; alpha never reaches the file
  image.pixelAt(1, 0) = {4, 5, 6, 201};
  image.pixelAt(0, 1) = {7, 8, 9, 202};  // bottom row, stored first
  image.pixelAt(1, 1) = {10, 11, 12, 203};
  const Bytes avi = wholeFile(streamOf(2, 2, 1, 30.0), image);
  ASSERT_EQ(avi.size(), 272u);

  struct Code {
    std::size_t offset;
    const char* code;
  };
  for (const Code c : {Code{0, "RIFF"}, Code{8, "AVI "}, Code{12, "LIST"}, Code{20, "hdrl"}, Code{24, "avih"},
                       Code{88, "LIST"}, Code{96, "strl"}, Code{100, "strh"}, Code{108, "vids"}, Code{112, "DIB "},
                       Code{164, "strf"}, Code{212, "LIST"}, Code{avi::kMoviTypeOffset, "movi"},
                       Code{avi::kFirstFrameOffset, "00db"}, Code{248, "idx1"}, Code{256, "00db"}}) {
    EXPECT_EQ(fourCCAt(avi, c.offset), c.code) << c.offset;
  }
  struct Field {
    std::size_t offset;
    std::uint32_t value;
    const char* name;
  };
  for (const Field f : {Field{4, 264, "riffSize"},
                        Field{16, avi::kHeaderListSize, "hdrl size"},
                        Field{28, 56, "avih size"},
                        Field{32, 33333, "dwMicroSecPerFrame"},
                        Field{36, 0, "dwMaxBytesPerSec"},
                        Field{40, 0, "dwPaddingGranularity"},
                        Field{44, 0x10, "dwFlags"},
                        Field{48, 1, "dwTotalFrames"},
                        Field{52, 0, "dwInitialFrames"},
                        Field{56, 1, "dwStreams"},
                        Field{60, 16, "dwSuggestedBufferSize"},
                        Field{64, 2, "dwWidth"},
                        Field{68, 2, "dwHeight"},
                        Field{72, 0, "dwReserved"},
                        Field{84, 0, "dwReserved"},
                        Field{92, avi::kStreamListSize, "strl size"},
                        Field{104, 56, "strh size"},
                        Field{116, 0, "dwFlags"},
                        Field{120, 0, "wPriority wLanguage"},
                        Field{124, 0, "dwInitialFrames"},
                        Field{128, 33333, "dwScale"},
                        Field{132, 1000000, "dwRate"},
                        Field{136, 0, "dwStart"},
                        Field{140, 1, "dwLength"},
                        Field{144, 16, "dwSuggestedBufferSize"},
                        Field{148, 0, "dwQuality"},
                        Field{152, 0, "dwSampleSize"},
                        Field{156, 0, "rcFrame left top"},
                        Field{168, 40, "strf size"},
                        Field{172, 40, "biSize"},
                        Field{176, 2, "biWidth"},
                        Field{180, 2, "biHeight"},
                        Field{188, 0, "biCompression"},
                        Field{192, 16, "biSizeImage"},
                        Field{196, 3780, "biXPelsPerMeter"},
                        Field{200, 3780, "biYPelsPerMeter"},
                        Field{204, 0, "biClrUsed"},
                        Field{208, 0, "biClrImportant"},
                        Field{216, 28, "moviListSize"},
                        Field{228, 16, "frame size"},
                        Field{252, 16, "indexSize"},
                        Field{260, 16, "dwFlags keyframe"},
                        Field{264, 4, "dwChunkOffset"},
                        Field{268, 16, "dwChunkLength"}}) {
    EXPECT_EQ(u32At(avi, f.offset), f.value) << f.name << " at " << f.offset;
  }
  EXPECT_EQ(u16At(avi, 160), 2);   // rcFrame right
  EXPECT_EQ(u16At(avi, 162), 2);   // rcFrame bottom
  EXPECT_EQ(u16At(avi, 184), 1);   // biPlanes
  EXPECT_EQ(u16At(avi, 186), 24);  // biBitCount
  const Bytes frame(avi.begin() + 232, avi.begin() + 248);
  EXPECT_EQ(frame, (Bytes{7, 8, 9, 10, 11, 12, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0}));
}

TEST(AviWriter, FiveFramesGiveFiveIndexEntries) {
  BitmapImage image;
  ASSERT_TRUE(image.setSize(2, 2));
  const Bytes avi = wholeFile(streamOf(2, 2, 5), image);
  ASSERT_EQ(avi.size(), 432u);
  EXPECT_EQ(u32At(avi, 4), 424u);
  EXPECT_EQ(u32At(avi, 48), 5u);   // dwTotalFrames
  EXPECT_EQ(u32At(avi, 140), 5u);  // dwLength
  const std::size_t index = avi::kFirstFrameOffset + 5 * 24;
  EXPECT_EQ(fourCCAt(avi, index), "idx1");
  EXPECT_EQ(u32At(avi, index + 4), 80u);
  for (std::size_t j = 0; j < 5; ++j) {
    EXPECT_EQ(fourCCAt(avi, avi::kFirstFrameOffset + j * 24), "00db");
    EXPECT_EQ(u32At(avi, index + 8 + 16 * j + 8), 4 + 24 * j) << j;
  }
}

TEST(AviWriter, WideFramesKeepTheirFullWidthOutsideTheSixteenBitRectangle) {
  const Bytes headers =
      bytesWrittenBy([](platform::BufferedOutput& out) { writeAviHeaders(out, streamOf(70000, 3, 1, 2000000.0)); });
  ASSERT_EQ(headers.size(), avi::kFirstFrameOffset);
  EXPECT_EQ(u32At(headers, 64), 70000u);   // dwWidth
  EXPECT_EQ(u32At(headers, 176), 70000u);  // biWidth
  EXPECT_EQ(u16At(headers, 160), 4464);    // rcFrame right: the low 16 bits
  EXPECT_EQ(u16At(headers, 162), 3);
  EXPECT_EQ(u32At(headers, 32), 0u);  // above a million frames per second
  EXPECT_EQ(u32At(headers, 128), 0u);
  EXPECT_EQ(u32At(headers, 60), 630000u);  // 210000-byte rows, three of them
}

TEST(AviWriter, ImagesOfAnotherSizeSitAtTheBottomLeftCorner) {
  // A pixel (x, y) of the images below is (x, y, 100 + x + 10y) with alpha 99.
  auto image = [](std::int32_t width, std::int32_t height) {
    BitmapImage img;
    EXPECT_TRUE(img.setSize(width, height));
    for (std::int32_t y = 0; y < height; ++y) {
      for (std::int32_t x = 0; x < width; ++x) {
        img.pixelAt(x, y) = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                             static_cast<std::uint8_t>(100 + x + 10 * y), 99};
      }
    }
    return img;
  };
  struct Case {
    const char* name;
    std::int32_t imageWidth, imageHeight, frameWidth, frameHeight;
    Bytes expected;  // the frame's data, bottom row first
  };
  Bytes oneInHundred(30000, 0);
  oneInHundred[0] = 0, oneInHundred[1] = 0, oneInHundred[2] = 100;
  for (const Case& c :
       std::vector<Case>{{"1 x 1 in 100 x 100", 1, 1, 100, 100, oneInHundred},
                         {"narrower", 3, 1, 4, 1, {0, 0, 100, 1, 0, 101, 2, 0, 102, 0, 0, 0}},
                         {"wider: columns cut", 3, 1, 2, 1, {0, 0, 100, 1, 0, 101, 0, 0}},
                         {"taller: top rows cut", 1, 3, 1, 2, {0, 2, 120, 0, 0, 1, 110, 0}},
                         {"lower: top rows zero", 1, 1, 1, 2, {0, 0, 100, 0, 0, 0, 0, 0}},
                         {"wider and lower", 3, 1, 2, 2, {0, 0, 100, 1, 0, 101, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}) {
    SCOPED_TRACE(c.name);
    const AviStreamParams p = streamOf(c.frameWidth, c.frameHeight, 1);
    const BitmapImage img = image(c.imageWidth, c.imageHeight);
    const Bytes chunk = bytesWrittenBy([&](platform::BufferedOutput& out) { writeFrameChunk(out, img, p); });
    ASSERT_EQ(chunk.size(), 8 + p.frameBytes);
    EXPECT_EQ(u32At(chunk, 4), p.frameBytes);
    EXPECT_EQ(Bytes(chunk.begin() + 8, chunk.end()), c.expected);
  }
}

TEST(AviWriter, RowsWiderThanTheBufferGoOutWhole) {
  // The test output buffer holds 4096 bytes: 5000 pixels need several pieces.
  BitmapImage img;
  ASSERT_TRUE(img.setSize(5000, 2));
  for (std::int32_t x = 0; x < 5000; ++x)
    img.pixelAt(x, 1) = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8), 7, 0};
  const AviStreamParams p = streamOf(5000, 2, 1);
  const Bytes chunk = bytesWrittenBy([&](platform::BufferedOutput& out) { writeFrameChunk(out, img, p); });
  ASSERT_EQ(chunk.size(), 8 + 2 * 15000u);
  for (std::size_t x = 0; x < 5000; x += 499) {
    EXPECT_EQ(chunk[8 + 3 * x], static_cast<std::uint8_t>(x));
    EXPECT_EQ(chunk[8 + 3 * x + 1], static_cast<std::uint8_t>(x >> 8));
    EXPECT_EQ(chunk[8 + 15000 + 3 * x], 255);  // the top row is white
  }
}

}  // namespace
}  // namespace kestrio
