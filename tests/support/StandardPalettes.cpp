#include <array>

#include "tests/support/BitmapImage.h"

// The standard colour tables that setBitDepth gives an image of 1, 4 or 8 bits.
namespace kestrio {
namespace {

constexpr BgraPixel rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return BgraPixel{blue, green, red, 0};
}

constexpr std::array<BgraPixel, 2> kTwoColours{rgb(0, 0, 0), rgb(255, 255, 255)};

// Bits 0, 1, 2 of the entry number switch red, green, blue on, at half
// intensity below 8 and full intensity from 8; entry 8 is the light grey.
constexpr std::array<BgraPixel, 16> makeSixteenColours() {
  std::array<BgraPixel, 16> table{};
  for (int entry = 0; entry < 16; ++entry) {
    const std::uint8_t on = entry < 8 ? 128 : 255;
    table[entry] = rgb(entry & 1 ? on : 0, entry & 2 ? on : 0, entry & 4 ? on : 0);
  }
  table[8] = rgb(192, 192, 192);
  return table;
}

// A colour cube with ten fixed colours at each end.
constexpr std::array<BgraPixel, 256> makeTwoHundredFiftySixColours() {
  std::array<BgraPixel, 256> table{};
  for (int entry = 0; entry < 256; ++entry) {
    table[entry] = rgb(static_cast<std::uint8_t>((entry % 8) * 32), static_cast<std::uint8_t>(((entry / 8) % 8) * 32),
                       static_cast<std::uint8_t>((entry / 64) * 64));
  }
  constexpr std::array<BgraPixel, 10> first{rgb(0, 0, 0),       rgb(128, 0, 0),    rgb(0, 128, 0),   rgb(128, 128, 0),
                                            rgb(0, 0, 128),     rgb(128, 0, 128),  rgb(0, 128, 128), rgb(192, 192, 192),
                                            rgb(192, 220, 192), rgb(166, 202, 240)};
  constexpr std::array<BgraPixel, 10> last{rgb(255, 251, 240), rgb(160, 160, 164), rgb(128, 128, 128), rgb(255, 0, 0),
                                           rgb(0, 255, 0),     rgb(255, 255, 0),   rgb(0, 0, 255),     rgb(255, 0, 255),
                                           rgb(0, 255, 255),   rgb(255, 255, 255)};
  for (int i = 0; i < 10; ++i) {
    table[i] = first[i];
    table[246 + i] = last[i];
  }
  return table;
}

constexpr std::array<BgraPixel, 16> kSixteenColours = makeSixteenColours();
constexpr std::array<BgraPixel, 256> kTwoHundredFiftySixColours = makeTwoHundredFiftySixColours();

}  // namespace

bool BitmapImage::fillStandardPalette() {
  std::span<const BgraPixel> table;
  switch (bitDepth_) {
    case 1: table = kTwoColours; break;
    case 4: table = kSixteenColours; break;
    case 8: table = kTwoHundredFiftySixColours; break;
    default: return false;
  }
  palette_.assign(table.begin(), table.end());
  return true;
}

}  // namespace kestrio
