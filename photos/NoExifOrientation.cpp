// Built without libexif: photos stand as stored.
#include "photos/ExifOrientation.h"

namespace kestrio::photos {

int exifOrientation(std::span<const std::uint8_t>) { return 1; }

}  // namespace kestrio::photos
