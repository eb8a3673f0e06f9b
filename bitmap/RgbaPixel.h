#pragma once

#include <cstdint>

namespace kestrio {

// The byte order of a BMP palette entry and of a 24- or 32-bit BMP pixel, so
// both copy into a pixel byte for byte. `alpha` is carried, never interpreted.
struct RgbaPixel {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  std::uint8_t alpha = 0;

  friend bool operator==(const RgbaPixel&, const RgbaPixel&) = default;
};
static_assert(sizeof(RgbaPixel) == 4, "pixels are copied to and from files as four bytes");

inline constexpr RgbaPixel kWhitePixel{255, 255, 255, 0};
inline constexpr RgbaPixel kBlackPixel{0, 0, 0, 0};

}  // namespace kestrio
