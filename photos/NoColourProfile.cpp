// Built without lcms2: every photo is taken as sRGB.
#include "photos/ColourProfile.h"

namespace kestrio::photos {

void convertToSrgb(DecodedPixels&) {}

bool cmykProfileToSrgb(std::span<const std::uint8_t>, const std::uint8_t*, std::size_t, DecodedPixels&) {
  return false;
}

}  // namespace kestrio::photos
