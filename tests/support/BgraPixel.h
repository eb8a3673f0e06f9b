#pragma once

#include <cstdint>

namespace kestrio {

// A pixel of the reference image: blue, green, red and alpha, the byte order
// of a BMP palette entry and of a 32-bit BMP pixel. `alpha` is carried,
// never interpreted.
struct BgraPixel {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  std::uint8_t alpha = 0;

  friend bool operator==(const BgraPixel&, const BgraPixel&) = default;
};
static_assert(sizeof(BgraPixel) == 4, "pixels are copied to and from files as four bytes");

inline constexpr BgraPixel kWhitePixel{255, 255, 255, 0};
inline constexpr BgraPixel kBlackPixel{0, 0, 0, 0};

}  // namespace kestrio
