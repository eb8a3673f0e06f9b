#include <gtest/gtest.h>

#include <map>

#include "tests/support/BmpTestFiles.h"
#include "tests/support/LittleEndianField.h"
#include "tests/support/Matchers.h"
#include "tests/support/SampleBmps.h"

namespace kestrio::testing {
// Names the sample in test listings instead of dumping its bytes.
inline void PrintTo(const SampleBmp& sample, std::ostream* out) { *out << sample.name; }
}  // namespace kestrio::testing

// Every cut and every single-byte corruption of a small valid file of each
// depth is read without a fault, and leaves what the reading rules give.
namespace kestrio {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testing::fieldAt;

// Where a file's parts lie, from its header fields.
struct Layout {
  std::int32_t width, height, bitCount;
  std::int64_t paletteStart, offBits, stride;

  explicit Layout(const Bytes& file)
      : width(static_cast<std::int32_t>(fieldAt(file, 18))),
        height(static_cast<std::int32_t>(fieldAt(file, 22))),
        bitCount(static_cast<std::int32_t>(fieldAt(file, 28, 2))),
        offBits(static_cast<std::int32_t>(fieldAt(file, 10))),
        stride(static_cast<std::int64_t>(testing::storedRowBytes(width, static_cast<std::uint16_t>(bitCount)))) {
    const std::int64_t infoEnd = 14 + std::int64_t{fieldAt(file, 14)};
    paletteStart = infoEnd > 54 && infoEnd <= offBits ? infoEnd : 54;
  }

  // The first and last file byte of a pixel; `stored` counts from the bottom row.
  std::pair<std::int64_t, std::int64_t> bytesOf(std::int32_t x, std::int32_t stored) const {
    const std::int64_t row = offBits + stride * stored;
    return {row + std::int64_t{x} * bitCount / 8, row + (std::int64_t{x} * bitCount + bitCount - 1) / 8};
  }
};

// What the header rules decide, from the fields alone.
enum class Verdict { notBmp, refused, accepted };

Verdict verdictOf(const Bytes& file) {
  if (fieldAt(file, 0, 2) != 0x4D42) return Verdict::notBmp;
  const Layout layout(file);
  const std::uint32_t compression = fieldAt(file, 30);
  const bool depthOk = bmp::isSupportedDepth(layout.bitCount);
  const bool compressionOk = compression == 0 || (compression == 3 && layout.bitCount == 16);
  const bool sizeOk =
      layout.width > 0 && layout.height > 0 && std::int64_t{layout.width} * layout.height <= bmp::kMaxPixels;
  return depthOk && compressionOk && sizeOk ? Verdict::accepted : Verdict::refused;
}

void expectWhiteOneBitPixel(const BitmapImage& image) {
  EXPECT_EQ(image.getWidth(), 1);
  EXPECT_EQ(image.getHeight(), 1);
  EXPECT_EQ(image.getBitDepth(), 1);
  EXPECT_EQ(image.palette().size(), 2u);
  EXPECT_EQ(image.pixelAt(0, 0), kWhitePixel);
}

class EverySample : public ::testing::TestWithParam<testing::SampleBmp> {
 protected:
  void SetUp() override { ASSERT_TRUE(files_.load(whole_, GetParam().bytes)); }

  testing::BmpFiles files_;
  BitmapImage whole_;  // the sample read whole
};

TEST_P(EverySample, EveryCutKeepsWhatArrived) {
  const Bytes& file = GetParam().bytes;
  const Layout layout(file);
  const bool direct = layout.bitCount >= 24;  // pixels that did not arrive stay white
  const std::int32_t perByte = layout.bitCount < 8 ? 8 / layout.bitCount : 1;
  for (std::size_t length = 0; length < file.size(); ++length) {
    SCOPED_TRACE(::testing::Message() << "cut after " << length << " bytes");
    BitmapImage image;
    const bool loaded = files_.load(image, Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)));
    // The header ends with biClrImportant at byte 50; a cut inside it keeps the field's start.
    if (length < 50) {
      EXPECT_FALSE(loaded);
      expectWhiteOneBitPixel(image);
      continue;
    }
    ASSERT_TRUE(loaded);
    ASSERT_EQ(image.getWidth(), whole_.getWidth());
    ASSERT_EQ(image.getHeight(), whole_.getHeight());
    ASSERT_EQ(image.getBitDepth(), whole_.getBitDepth());
    ASSERT_EQ(image.palette().size(), whole_.palette().size());
    const auto end = static_cast<std::int64_t>(length);
    for (std::size_t e = 0; e < image.palette().size(); ++e) {
      const std::int64_t entry = layout.paletteStart + 4 * static_cast<std::int64_t>(e);
      if (entry + 4 <= end) {
        EXPECT_EQ(image.palette()[e], whole_.palette()[e]) << "entry " << e;
      } else if (entry >= end) {
        EXPECT_EQ(image.palette()[e], kBlackPixel) << "entry " << e;
      }
    }
    // Low depths repeat the last byte or word after the end: pixels at the
    // same place in a byte that never arrived all look alike.
    std::map<std::int32_t, BgraPixel> repeated;
    for (std::int32_t stored = 0; stored < image.getHeight(); ++stored) {
      for (std::int32_t x = 0; x < image.getWidth(); ++x) {
        const auto [first, last] = layout.bytesOf(x, stored);
        const BgraPixel& pixel = image.storedRow(stored)[static_cast<std::size_t>(x)];
        if (last < end) {
          EXPECT_EQ(pixel, whole_.storedRow(stored)[static_cast<std::size_t>(x)]) << x << ", " << stored;
        } else if (first >= end && direct) {
          EXPECT_EQ(pixel, kWhitePixel) << x << ", " << stored;
        } else if (first >= end) {
          const auto [place, inserted] = repeated.try_emplace(x % perByte, pixel);
          EXPECT_EQ(pixel, place->second) << x << ", " << stored;
        }
      }
    }
  }
}

TEST_P(EverySample, EverySingleByteCorruptionIsReadByTheRules) {
  const Bytes& original = GetParam().bytes;
  const Layout layout(original);
  for (std::size_t at = 0; at < original.size(); ++at) {
    for (const std::uint8_t value : {static_cast<std::uint8_t>(~original[at]), std::uint8_t{0}, std::uint8_t{0xFF}}) {
      if (value == original[at]) continue;
      SCOPED_TRACE(::testing::Message() << "byte " << at << " set to " << int{value});
      Bytes file = original;
      file[at] = value;
      BitmapImage image;
      ASSERT_TRUE(image.setSize(2, 2));
      const bool loaded = files_.load(image, file);
      const Verdict verdict = verdictOf(file);
      // A 32-bit process finds no room for some grids the header allows
      // (a height byte of 0xFF asks for hundreds of MiB); the read then
      // fails whole, as out of memory does anywhere.
      if (sizeof(void*) == 4 && !loaded && verdict == Verdict::accepted &&
          std::int64_t{Layout(file).width} * Layout(file).height > (std::int64_t{1} << 26)) {
        expectWhiteOneBitPixel(image);
        continue;
      }
      EXPECT_EQ(loaded, verdict == Verdict::accepted);
      if (verdict == Verdict::notBmp) {
        EXPECT_EQ(image.getWidth(), 2);  // untouched
        EXPECT_EQ(image.getBitDepth(), 24);
        continue;
      }
      if (verdict == Verdict::refused) {
        expectWhiteOneBitPixel(image);
        continue;
      }
      const Layout now(file);
      ASSERT_EQ(image.getWidth(), now.width);
      ASSERT_EQ(image.getHeight(), now.height);
      ASSERT_EQ(image.getBitDepth(), now.bitCount);
      EXPECT_EQ(image.hasPalette(), bmp::hasPaletteDepth(now.bitCount));
      EXPECT_LE(image.palette().size(), 256u);
      const auto position = static_cast<std::int64_t>(at);
      if (position < 54 || (position >= 54 && position < layout.offBits && !whole_.hasPalette())) continue;
      // A palette or pixel byte changes only the pixels that use it.
      for (std::int32_t stored = 0; stored < image.getHeight(); ++stored) {
        for (std::int32_t x = 0; x < image.getWidth(); ++x) {
          const BgraPixel& before = whole_.storedRow(stored)[static_cast<std::size_t>(x)];
          if (image.storedRow(stored)[static_cast<std::size_t>(x)] == before) continue;
          if (position < layout.offBits) {
            const std::int64_t entry = (position - layout.paletteStart) / 4;
            ASSERT_GE(position, layout.paletteStart) << "an info header byte changed a pixel";
            EXPECT_EQ(before, whole_.palette()[static_cast<std::size_t>(entry)]) << x << ", " << stored;
          } else {
            const auto [first, last] = layout.bytesOf(x, stored);
            EXPECT_TRUE(first <= position && position <= last) << x << ", " << stored;
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BmpCorruption, EverySample, ::testing::ValuesIn(testing::sampleBmps()), [](const auto& info) {
  std::string name = info.param.name;
  std::erase(name, '-');
  return name;
});

}  // namespace
}  // namespace kestrio
