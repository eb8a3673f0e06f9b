#pragma once

#include <cstdint>
#include <span>

#include "bitmap/BitmapImage.h"
#include "bitmap/GuardedReader.h"

namespace kestrio {

// Colour masks of a 16-bit file; the start values give five bits a channel.
struct ColourMasks {
  std::uint16_t red = 0x7C00;
  std::uint16_t green = 0x03E0;
  std::uint16_t blue = 0x001F;
};

// Reads the image's rows, bottom row first, into its already sized grid and
// drops each row's padding. Rows are read in large blocks and unpacked from
// memory; a file that ends early leaves exactly what reading pixel by pixel
// would: 24- and 32-bit pixels keep what arrived over their white, and lower
// depths repeat the last byte or word that arrived (0 if none did).
void readPixelRows(GuardedReader& in, BitmapImage& image, std::int32_t bitDepth,
                   std::span<const RgbaPixel> palette, const ColourMasks& masks);

}  // namespace kestrio
