#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kestrio::photos {

// What a JPEG's segments before its first scan carry for a photo: the Exif
// data of the first APP1 segment that holds it, and the ICC profile that
// APP2 segments carry in numbered pieces (empty unless every piece is
// there).
struct JpegSegments {
  std::span<const std::uint8_t> exif;
  std::vector<std::uint8_t> iccProfile;
};

JpegSegments findJpegSegments(std::span<const std::uint8_t> jpeg);

}  // namespace kestrio::photos
