// Built without lcms2: every photo is taken as sRGB.
#include "photos/ColourProfile.h"

namespace kestrio::photos {

void convertToSrgb(DecodedPixels&) {}
void convertToSrgb(std::span<const std::uint8_t>, PhotoImage&) {}

bool cmykProfileToSrgb(std::span<const std::uint8_t>, const std::uint8_t*, std::size_t, DecodedPixels&) {
  return false;
}

}  // namespace kestrio::photos
