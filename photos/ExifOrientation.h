#pragma once

#include <cstdint>
#include <span>

namespace kestrio::photos {

// The Orientation tag (1 to 8) of Exif data, given with or without its
// "Exif\0\0" header; 1 when there is none or it cannot be read.
int exifOrientation(std::span<const std::uint8_t> exif);

}  // namespace kestrio::photos
