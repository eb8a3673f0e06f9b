#pragma once

#include <cstdint>
#include <span>

#include "photos/DecodedPixels.h"

namespace kestrio::photos {

// Converts the pixels in place from the colours of their embedded RGB
// profile to sRGB. No profile, or one that is not an RGB one or cannot be
// read, leaves them as they are: they are taken as sRGB.
void convertToSrgb(DecodedPixels& pixels);
// The same for an image already in the frame layout (blue, green, red).
void convertToSrgb(std::span<const std::uint8_t> profile, PhotoImage& image);

// Turns `cmyk` rows (four bytes a pixel, inverted as Adobe's programs write
// them and libjpeg reads them) into the RGB rows of `rgb` through a CMYK
// profile; false, with nothing written, when `profile` is none.
bool cmykProfileToSrgb(std::span<const std::uint8_t> profile, const std::uint8_t* cmyk, std::size_t cmykStride,
                       DecodedPixels& rgb);

}  // namespace kestrio::photos
