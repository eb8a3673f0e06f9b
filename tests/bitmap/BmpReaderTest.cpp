#include <gtest/gtest.h>

#include "bitmap/BmpRowReader.h"
#include "tests/support/BmpTestFiles.h"
#include "tests/support/Matchers.h"

namespace kestrio {
namespace {

using testing::bgra;
using testing::BmpLayout;
using testing::encodeBmp;
using testing::pixelsOf;
using testing::withMasks;
using Bytes = std::vector<std::uint8_t>;
using Pixels = std::vector<BgraPixel>;

const BgraPixel W = kWhitePixel;
const BgraPixel K = kBlackPixel;

BmpLayout withPalette(BmpLayout layout, std::vector<BgraPixel> entries) {
  for (const BgraPixel& p : entries) layout.palette.push_back({p.blue, p.green, p.red, p.alpha});
  return layout;
}

// Expects the white 1 × 1 image with the 1-bit standard palette that every
// refused file leaves.
void expectReset(const BitmapImage& image) {
  EXPECT_EQ(image.getWidth(), 1);
  EXPECT_EQ(image.getHeight(), 1);
  EXPECT_EQ(image.getBitDepth(), 1);
  ASSERT_EQ(image.palette().size(), 2u);
  EXPECT_EQ(image.palette()[0], K);
  EXPECT_EQ(image.palette()[1], bgra(255, 255, 255));
  EXPECT_EQ(image.pixelAt(0, 0), W);
}

const BgraPixel red = bgra(0, 0, 255), green = bgra(0, 255, 0), blue = bgra(255, 0, 0), grey = bgra(9, 9, 9);

struct DepthCase {
  const char* name;
  BmpLayout layout;
  Pixels expected;  // top row first
};

void PrintTo(const DepthCase& c, std::ostream* out) { *out << c.name; }

class EveryDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(EveryDepth, UnpacksRowsBottomRowFirstAndDropsPadding) {
  const DepthCase& c = GetParam();
  testing::BmpFiles files;
  BitmapImage image;
  ASSERT_TRUE(files.load(image, encodeBmp(c.layout)));
  EXPECT_EQ(image.getWidth(), c.layout.width);
  EXPECT_EQ(image.getHeight(), c.layout.height);
  EXPECT_EQ(image.getBitDepth(), c.layout.bitCount);
  EXPECT_EQ(pixelsOf(image), c.expected);
  EXPECT_EQ(image.xPixelsPerMeter(), 2835);
}

INSTANTIATE_TEST_SUITE_P(
    BmpReader, EveryDepth,
    ::testing::Values(
        // Rows of 6 data bytes and 2 padding bytes; the first row stored is the bottom one.
        DepthCase{"bits24",
                  BmpLayout(2, 2, 24, {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE}),
                  {bgra(7, 8, 9), bgra(10, 11, 12), bgra(1, 2, 3), bgra(4, 5, 6)}},
        // Width 5: 15 data bytes and 1 padding byte.
        DepthCase{"bits24Width5",
                  BmpLayout(5, 1, 24, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 0xEE}),
                  {bgra(1, 1, 1), bgra(2, 2, 2), bgra(3, 3, 3), bgra(4, 4, 4), bgra(5, 5, 5)}},
        DepthCase{"bits32KeepsAlpha",
                  BmpLayout(3, 1, 32, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
                  {bgra(1, 2, 3, 4), bgra(5, 6, 7, 8), bgra(9, 10, 11, 12)}},
        // Five bits a channel, times 8: full intensity is 248; bit 15 is ignored.
        DepthCase{"bits16",
                  BmpLayout(3, 1, 16, {0xFF, 0x7F, 0x00, 0x80, 0x1F, 0x00, 0xEE, 0xEE}),
                  {bgra(248, 248, 248), K, bgra(248, 0, 0)}},
        DepthCase{"bits16Masks565",
                  withMasks(BmpLayout(2, 1, 16, {0xFF, 0xFF, 0xE0, 0x07}), 0xF800, 0x07E0, 0x001F),
                  {bgra(248, 248, 248), bgra(0, 248, 0)}},
        // Narrow masks are not widened; the high 16 bits of each mask are dropped.
        DepthCase{"bits16NarrowMasks",
                  withMasks(BmpLayout(2, 1, 16, {0xFF, 0x0F, 0x10, 0x01}), 0xFFFF0F00, 0x00F0, 0x000F),
                  {bgra(120, 240, 240), bgra(0, 16, 16)}},
        DepthCase{"bits16ZeroMasks", withMasks(BmpLayout(1, 1, 16, {0xFF, 0xFF, 0xEE, 0xEE}), 0, 0, 0), {K}},
        // Index 7 lies past a four-entry palette: black, never a read outside it.
        DepthCase{"bits8", withPalette(BmpLayout(3, 1, 8, {2, 0, 7, 0xEE}), {red, green, blue, grey}), {blue, red, K}},
        // Width 3: 2 data bytes, 2 padding; the low nibble of the second byte is dropped.
        DepthCase{"bits4Width3",
                  withPalette(BmpLayout(3, 1, 4, {0x12, 0x3F, 0xEE, 0xEE}), {red, green, blue, grey}),
                  {green, blue, grey}},
        // Width 9: bit 7 of the second byte is pixel 8; the rest is dropped.
        DepthCase{"bits1Width9",
                  withPalette(BmpLayout(9, 1, 1, {0x80, 0x80 | 0x7F, 0xEE, 0xEE}), {red, green}),
                  {green, red, red, red, red, red, red, red, green}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BmpReader, PaletteCountAndGapComeFromOffBits) {
  struct Case {
    const char* name;
    std::int32_t offBits;
    std::size_t paletteEntries;
  };
  // 300 entries' room takes 256 and skips the remaining 176 bytes; 16 entries' room
  // takes 16 and skips nothing; 57 or 50 leave room for none.
  for (const Case c : {Case{"room for 300", 54 + 4 * 300, 256}, Case{"room for 16", 54 + 4 * 16, 16},
                       Case{"room for none", 57, 0}, Case{"below the headers", 50, 0}}) {
    SCOPED_TRACE(c.name);
    Bytes file = encodeBmp(BmpLayout(2, 1, 8, {}));
    file.resize(54);
    for (int i = 0; i < 4; ++i) file[10 + i] = static_cast<std::uint8_t>(c.offBits >> (8 * i));
    // Entries 0, 1, 2, ... are (i, i, i); the rows follow where bfOffBits says,
    // or right after the headers and entries when it points earlier.
    const std::size_t entries = c.paletteEntries;
    for (std::size_t i = 0; i < std::min<std::size_t>(entries, 300); ++i) {
      file.insert(file.end(),
                  {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 0});
    }
    const std::size_t rowsAt =
        std::max<std::size_t>(54 + 4 * entries, static_cast<std::size_t>(std::max(c.offBits, 54)));
    file.resize(std::max(file.size(), rowsAt), 0xAA);
    file.insert(file.end(), {3, 200, 0, 0});
    testing::BmpFiles files;
    BitmapImage image;
    ASSERT_TRUE(files.load(image, file));
    EXPECT_EQ(image.palette().size(), entries);
    const BgraPixel third = entries > 3 ? bgra(3, 3, 3) : K;
    const BgraPixel past = entries > 200 ? bgra(200, 200, 200) : K;
    EXPECT_EQ(pixelsOf(image), (Pixels{third, past}));
  }
}

TEST(BmpReader, PaletteAfterALongInfoHeaderIsReadWhereTheHeaderEnds) {
  // Editors write 108- and 124-byte info headers; the palette follows them.
  for (std::uint32_t infoSize : {108u, 124u}) {
    BmpLayout layout = withPalette(BmpLayout(2, 1, 8, {1, 0, 0, 0}), {red, green});
    layout.infoSize = infoSize;
    layout.offBits = static_cast<std::int32_t>(14 + infoSize + 4 * 256);
    testing::BmpFiles files;
    BitmapImage image;
    ASSERT_TRUE(files.load(image, encodeBmp(layout)));
    ASSERT_EQ(image.palette().size(), 256u) << infoSize;
    EXPECT_EQ(image.palette()[0], red);
    EXPECT_EQ(pixelsOf(image), (Pixels{green, red})) << infoSize;
  }
}

TEST(BmpReader, PaletteOfALongHeaderThatBfOffBitsDoesNotCoverIsReadAfterFortyBytes) {
  // bfOffBits ends before the 124-byte header would: the 40-byte reading holds.
  BmpLayout layout = BmpLayout(1, 1, 8, {});
  layout.infoSize = 40;
  Bytes file = encodeBmp(layout);
  file[14] = 124;                                           // biSize
  file.insert(file.end(), {10, 20, 30, 0, 40, 50, 60, 0});  // two entries at 54
  file[10] = 62;                                            // bfOffBits: two entries of room
  file.insert(file.end(), {1, 0, 0, 0});
  testing::BmpFiles files;
  BitmapImage image;
  ASSERT_TRUE(files.load(image, file));
  ASSERT_EQ(image.palette().size(), 2u);
  EXPECT_EQ(image.pixelAt(0, 0), bgra(40, 50, 60));
}

TEST(BmpReader, TwentyFourBitPixelsFollowALongHeaderAsAGap) {
  BmpLayout layout = BmpLayout(1, 1, 24, {7, 8, 9, 0});
  layout.infoSize = 108;
  layout.offBits = 122;
  testing::BmpFiles files;
  BitmapImage image;
  ASSERT_TRUE(files.load(image, encodeBmp(layout)));
  EXPECT_EQ(image.pixelAt(0, 0), bgra(7, 8, 9));
}

TEST(BmpReader, RefusedHeadersLeaveTheWhiteOneBitImage) {
  struct Case {
    const char* name;
    std::int32_t width, height;
    std::uint16_t bitCount;
    std::uint32_t compression;
  };
  for (const Case c :
       {Case{"top row first", 2, -2, 24, 0}, Case{"run-length 8", 2, 2, 8, 1}, Case{"run-length 4", 2, 2, 4, 2},
        Case{"compression 4", 2, 2, 24, 4}, Case{"bit fields at 32 bits", 2, 2, 32, 3}, Case{"two bits", 2, 2, 2, 0},
        Case{"zero width", 0, 2, 24, 0}, Case{"zero height", 2, 0, 24, 0}, Case{"negative width", -1, 2, 24, 0},
        Case{"INT_MIN height", 2, INT32_MIN, 24, 0}, Case{"INT_MIN width", INT32_MIN, 2, 24, 0},
        Case{"65535 x 65535", 65535, 65535, 24, 0}, Case{"2^31-1 x 2", INT32_MAX, 2, 32, 0}}) {
    SCOPED_TRACE(c.name);
    BmpLayout layout = BmpLayout(c.width, c.height, c.bitCount, {});
    layout.compression = c.compression;
    layout.xPelsPerMeter = 1234;
    testing::BmpFiles files;
    BitmapImage image;
    ASSERT_TRUE(image.setSize(3, 3));
    EXPECT_FALSE(files.load(image, encodeBmp(layout)));
    expectReset(image);
    EXPECT_EQ(image.xPixelsPerMeter(), 1234);  // every header field had arrived
  }
}

TEST(BmpReader, FilesThatAreNotThereOrNotBmp) {
  testing::BmpFiles files;
  BitmapImage image;
  ASSERT_TRUE(image.setSize(3, 2));
  image.pixelAt(1, 1) = bgra(1, 2, 3);

  // Anything but "BM" leaves the image exactly as it was.
  for (const Bytes& start : {Bytes{'X'}, Bytes{'B', 'N', 0, 0}, Bytes{'M', 'B'}}) {
    EXPECT_FALSE(files.load(image, start));
    EXPECT_EQ(image.getWidth(), 3);
    EXPECT_EQ(image.getBitDepth(), 24);
    EXPECT_EQ(image.pixelAt(1, 1), bgra(1, 2, 3));
  }
  // An empty file and a lone "B" pass the type test and fail on the next field.
  for (const Bytes& start : {Bytes{}, Bytes{'B'}, Bytes{'B', 'M'}}) {
    BitmapImage fresh;
    EXPECT_FALSE(files.load(fresh, start));
    expectReset(fresh);
    EXPECT_EQ(fresh.xPixelsPerMeter(), 0);
  }
  BitmapImage missing;
  EXPECT_FALSE(missing.readBmp((files.folder().path() + "/no such file.bmp").c_str()).loaded());
  expectReset(missing);
  BitmapImage folder;
  EXPECT_FALSE(folder.readBmp(files.folder().path().c_str()).loaded());
  expectReset(folder);
}

TEST(BmpReader, FilesCutShortKeepWhatArrived) {
  // 2 × 2, 24 bits: rows of 6 data and 2 padding bytes, bottom row first.
  const Bytes whole = encodeBmp(BmpLayout(2, 2, 24, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}));
  const BgraPixel cutPixel{4, 5, 255, 0};  // two of its three bytes arrived
  struct Case {
    std::size_t length;
    bool accepted;
    Pixels expected;
  };
  for (const Case& c :
       {Case{49, false, {}}, Case{50, true, {W, W, W, W}}, Case{53, true, {W, W, W, W}}, Case{54, true, {W, W, W, W}},
        Case{59, true, {W, W, bgra(1, 2, 3), cutPixel}}, Case{60, true, {W, W, bgra(1, 2, 3), bgra(4, 5, 6)}},
        Case{62, true, {W, W, bgra(1, 2, 3), bgra(4, 5, 6)}},
        Case{63, true, {bgra(7, 255, 255), W, bgra(1, 2, 3), bgra(4, 5, 6)}},
        Case{65, true, {bgra(7, 8, 9), W, bgra(1, 2, 3), bgra(4, 5, 6)}},
        Case{whole.size(), true, {bgra(7, 8, 9), bgra(10, 11, 12), bgra(1, 2, 3), bgra(4, 5, 6)}}}) {
    SCOPED_TRACE(c.length);
    testing::BmpFiles files;
    BitmapImage image;
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.length));
    EXPECT_EQ(files.load(image, cut), c.accepted);
    if (!c.accepted) {
      expectReset(image);
      EXPECT_EQ(image.xPixelsPerMeter(), 0);  // the header never arrived whole
      continue;
    }
    EXPECT_EQ(image.getWidth(), 2);
    EXPECT_EQ(pixelsOf(image), c.expected);
  }
}

TEST(BmpReader, LowDepthsRepeatTheLastByteOrWordAfterTheEnd) {
  struct Case {
    const char* name;
    BmpLayout layout;
    std::size_t keepRowBytes;  // of the stored rows
    Pixels expected;           // top row first
  };
  const std::vector<BgraPixel> four{red, green, blue, grey};
  const BgraPixel first = bgra(0x0A * 8, 0, 248);  // 0x7C0A
  const BgraPixel mixed = bgra(0x0B * 8, 0, 248);  // low byte 0x0B, high byte kept: 0x7C0B
  for (const Case& c : std::vector<Case>{
           // 8 bits, 2 × 2: the first row arrives, the second repeats its last byte.
           {"bits8", withPalette(BmpLayout(2, 2, 8, {1, 2, 0, 0, 3, 3, 0, 0}), four), 2, {blue, blue, green, blue}},
           // Before the first byte arrives the scratch byte is 0.
           {"bits8Nothing", withPalette(BmpLayout(2, 1, 8, {1, 2, 0, 0}), four), 0, {red, red}},
           // 4 bits: the byte 0x21 repeats with both nibbles in every later byte.
           {"bits4",
            withPalette(BmpLayout(3, 2, 4, {0x21, 0x30, 0, 0, 0, 0, 0, 0}), four),
            1,
            {blue, green, blue, blue, green, blue}},
           {"bits1",
            withPalette(BmpLayout(3, 2, 1, {0xA0, 0, 0, 0, 0, 0, 0, 0}), {red, green}),
            1,
            {green, red, green, green, red, green}},
           // 16 bits: a word cut after its low byte keeps the earlier word's high byte.
           {"bits16Whole",
            BmpLayout(3, 1, 16, {0x1F, 0x00, 0x00, 0x7C, 0x00, 0x03, 0, 0}),
            4,
            {bgra(248, 0, 0), bgra(0, 0, 248), bgra(0, 0, 248)}},
           {"bits16HalfWord",
            BmpLayout(2, 2, 16, {0x0A, 0x7C, 0x0B, 0x00, 0, 0, 0, 0}),
            3,
            {mixed, mixed, first, mixed}},
       }) {
    SCOPED_TRACE(c.name);
    Bytes file = encodeBmp(c.layout);
    file.resize(file.size() - c.layout.rows.size() + c.keepRowBytes);
    testing::BmpFiles files;
    BitmapImage image;
    ASSERT_TRUE(files.load(image, file));
    EXPECT_EQ(pixelsOf(image), c.expected);
  }
}

TEST(BmpReader, TablesCutShort) {
  // A palette entry cut after two bytes keeps them; later entries are black.
  BmpLayout palette = withPalette(BmpLayout(1, 1, 8, {1}), {red, bgra(5, 6, 7), blue});
  Bytes file = encodeBmp(palette);
  file.resize(54 + 4 + 2);
  testing::BmpFiles files;
  BitmapImage image;
  ASSERT_TRUE(files.load(image, file));
  ASSERT_EQ(image.palette().size(), 3u);
  EXPECT_EQ(image.palette()[0], red);
  EXPECT_EQ(image.palette()[1], bgra(5, 6, 0));
  EXPECT_EQ(image.palette()[2], K);
  EXPECT_EQ(image.pixelAt(0, 0), red);  // no pixel byte arrived: index 0
}

TEST(BmpReader, ALoadReplacesEverythingOfTheImageBefore) {
  testing::BmpFiles files;
  BitmapImage image;
  ASSERT_TRUE(files.load(image, encodeBmp(withPalette(BmpLayout(2, 2, 8, {0, 1, 0, 0, 1, 0, 0, 0}), {red, green}))));
  BmpLayout next = BmpLayout(1, 1, 24, {1, 2, 3, 0});
  next.xPelsPerMeter = 77;
  ASSERT_TRUE(files.load(image, encodeBmp(next)));
  EXPECT_EQ(image.getWidth(), 1);
  EXPECT_EQ(image.getBitDepth(), 24);
  EXPECT_FALSE(image.hasPalette());
  EXPECT_EQ(image.xPixelsPerMeter(), 77);
  EXPECT_EQ(pixelsOf(image), (Pixels{bgra(1, 2, 3)}));
}

TEST(BmpReader, SizeFromTheHeadersAloneMatchesAFullLoad) {
  testing::BmpFiles files;
  struct Case {
    const char* name;
    Bytes file;
    std::int32_t width, height;
  };
  Bytes huge = encodeBmp(BmpLayout(40000, 40000, 24, {}));
  for (const Case& c : std::vector<Case>{{"plain", encodeBmp(BmpLayout(7, 3, 24, {})), 7, 3},
                                         {"refused", encodeBmp(BmpLayout(7, -3, 24, {})), 1, 1},
                                         {"not bmp", Bytes{'P', '6'}, 1, 1},
                                         {"cut in the header", Bytes{'B', 'M', 0, 0}, 1, 1},
                                         {"beyond the pixel cap", huge, 40000, 40000}}) {
    SCOPED_TRACE(c.name);
    const std::string path = files.write(c.file);
    const BmpSize size = readBmpSize(path.c_str());
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
  }
  const BmpSize missing = readBmpSize((files.folder().path() + "/missing.bmp").c_str());
  EXPECT_EQ(missing.width, 1);
}

}  // namespace
}  // namespace kestrio
