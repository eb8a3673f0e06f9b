#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "photos/ExifOrientation.h"

// The Orientation tag as Windows reads it without libexif: from the first
// directory of Exif data, in either byte order, never past the bytes.
namespace kestrio::photos {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Exif data holding one directory of `entries` (tag, type, value) in the
// given byte order, after an "Exif\0\0" header where asked.
Bytes exif(bool bigEndian, bool header, const std::vector<std::array<std::uint16_t, 3>>& entries) {
  Bytes bytes = header ? Bytes{'E', 'x', 'i', 'f', 0, 0} : Bytes{};
  const auto put = [&](std::uint32_t value, int size) {
    for (int k = 0; k < size; ++k) {
      const int shift = 8 * (bigEndian ? size - 1 - k : k);
      bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
  };
  put(bigEndian ? 0x4D4D : 0x4949, 2);  // MM or II
  put(42, 2);
  put(8, 4);
  put(static_cast<std::uint32_t>(entries.size()), 2);
  for (const auto& [tag, type, value] : entries) {
    put(tag, 2);
    put(type, 2);
    put(1, 4);
    put(value, 2);  // a short stands at the start of the four bytes
    put(0, 2);
  }
  put(0, 4);
  return bytes;
}

TEST(IfdExifOrientation, IsReadInEitherByteOrderAndOnlyWhenWhole) {
  constexpr std::uint16_t kShort = 3, kLong = 4, kOrientation = 274, kWidth = 256;
  for (const bool bigEndian : {false, true}) {
    for (const bool header : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "big endian " << bigEndian << ", header " << header);
      for (std::uint16_t value = 1; value <= 8; ++value) {
        EXPECT_EQ(exifOrientation(exif(bigEndian, header, {{kWidth, kShort, 640}, {kOrientation, kShort, value}})),
                  value);
      }
      EXPECT_EQ(exifOrientation(exif(bigEndian, header, {{kOrientation, kShort, 0}})), 1);
      EXPECT_EQ(exifOrientation(exif(bigEndian, header, {{kOrientation, kShort, 9}})), 1);
      EXPECT_EQ(exifOrientation(exif(bigEndian, header, {{kOrientation, kLong, 6}})), 1);
      EXPECT_EQ(exifOrientation(exif(bigEndian, header, {{kWidth, kShort, 6}})), 1);
      // Cut inside the entry that holds the tag: not read past the end.
      Bytes cut = exif(bigEndian, header, {{kWidth, kShort, 640}, {kOrientation, kShort, 6}});
      cut.resize(cut.size() - 4 - 3);
      EXPECT_EQ(exifOrientation(cut), 1);
    }
  }
  // A directory said to lie past the end, and a count of entries past it.
  Bytes far = exif(false, false, {{kOrientation, kShort, 6}});
  far[4] = 0xF0;
  EXPECT_EQ(exifOrientation(far), 1);
  Bytes many = exif(false, false, {{kWidth, kShort, 640}});
  many[8] = 0xFF;
  many[9] = 0xFF;
  EXPECT_EQ(exifOrientation(many), 1);
  EXPECT_EQ(exifOrientation({}), 1);
  EXPECT_EQ(exifOrientation(Bytes{'I', 'I', 42}), 1);
}

}  // namespace
}  // namespace kestrio::photos
