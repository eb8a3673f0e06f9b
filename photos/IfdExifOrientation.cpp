// The Orientation tag read from the first directory of the Exif data's
// TIFF structure, where libexif is not built (Windows, whose imaging
// component does not always give it).
#include <cstring>

#include "photos/ExifOrientation.h"

namespace kestrio::photos {
namespace {

constexpr unsigned kOrientationTag = 274;
constexpr unsigned kShort = 3;

struct TiffBytes {
  std::span<const std::uint8_t> bytes;
  bool bigEndian = false;

  // The value of `size` bytes at `offset`, or none past the end.
  bool read(std::size_t offset, std::size_t size, std::uint32_t& value) const {
    if (offset > bytes.size() || size > bytes.size() - offset) return false;
    value = 0;
    for (std::size_t k = 0; k < size; ++k) {
      const std::uint32_t byte = bytes[offset + (bigEndian ? k : size - 1 - k)];
      value = value << 8 | byte;
    }
    return true;
  }
};

}  // namespace

int exifOrientation(std::span<const std::uint8_t> exif) {
  if (exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0) exif = exif.subspan(6);
  TiffBytes tiff{exif};
  if (exif.size() < 8 || (std::memcmp(exif.data(), "II*\0", 4) != 0 && std::memcmp(exif.data(), "MM\0*", 4) != 0)) {
    return 1;
  }
  tiff.bigEndian = exif[0] == 'M';
  std::uint32_t directory = 0;
  std::uint32_t entries = 0;
  if (!tiff.read(4, 4, directory) || !tiff.read(directory, 2, entries)) return 1;
  // Twelve bytes an entry, each read within the bytes, so a count from the
  // file costs no more than the bytes it claims.
  for (std::uint32_t k = 0; k < entries; ++k) {
    const std::size_t entry = std::size_t{directory} + 2 + std::size_t{k} * 12;
    std::uint32_t tag = 0;
    std::uint32_t type = 0;
    std::uint32_t count = 0;
    std::uint32_t value = 0;
    if (!tiff.read(entry, 2, tag) || !tiff.read(entry + 2, 2, type) || !tiff.read(entry + 4, 4, count)) return 1;
    if (tag != kOrientationTag) continue;
    if (type != kShort || count < 1 || !tiff.read(entry + 8, 2, value)) return 1;
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

}  // namespace kestrio::photos
