/*
 * Turns a colour argument into a photos::BackgroundColour. A "#" form is read digit by digit and
 * other text is looked up in a table; both give a 0xRRGGBB number that fromRgb splits into bytes.
 * Text that fits neither gives nullopt.
 */
#include "cli/ColourArgument.h"

#include <cstdint>

namespace kestrio::cli {
namespace {

struct NamedColour {
  std::string_view name;
  std::uint32_t rgb;
};

// CSS's values for the names a slideshow's bars are likely to want.
constexpr NamedColour kNamedColours[] = {
    {"black", 0x000000}, {"white", 0xFFFFFF},  {"grey", 0x808080},  {"gray", 0x808080},   {"silver", 0xC0C0C0},
    {"red", 0xFF0000},   {"green", 0x008000},  {"blue", 0x0000FF},  {"navy", 0x000080},   {"maroon", 0x800000},
    {"teal", 0x008080},  {"purple", 0x800080}, {"olive", 0x808000}, {"yellow", 0xFFFF00}, {"orange", 0xFFA500},
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Fills the colour from the lowest byte up, so blue comes first: 0xFFA500 becomes {0x00, 0xA5,
// 0xFF}.
photos::BackgroundColour fromRgb(std::uint32_t rgb) {
  return {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb >> 16)};
}

}  // namespace

std::optional<photos::BackgroundColour> parseColour(std::string_view text) {
  if (text.size() == 7 && text[0] == '#') {
    std::uint32_t rgb = 0;
    for (const char c : text.substr(1)) {
      const int digit = hexDigit(c);
      if (digit < 0) return std::nullopt;
      // Six digits of four bits each fill 24 bits, so nothing is shifted out.
      rgb = rgb << 4 | static_cast<std::uint32_t>(digit);
    }
    return fromRgb(rgb);
  }
  // Names match exactly, in lower case: "Red" gives nullopt.
  for (const NamedColour& named : kNamedColours) {
    if (named.name == text) return fromRgb(named.rgb);
  }
  return std::nullopt;
}

}  // namespace kestrio::cli
