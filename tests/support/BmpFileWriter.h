#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrio::testing {

// What a BMP file states. Fields left at their defaults give a plain
// uncompressed file with a 40-byte info header and a bfOffBits that points
// right behind the palette or masks.
struct BmpLayout {
  BmpLayout() = default;
  // A plain picture of this size and depth, with these stored rows.
  BmpLayout(std::int32_t width, std::int32_t height, std::uint16_t bitCount, std::vector<std::uint8_t> rows = {})
      : width(width), height(height), bitCount(bitCount), rows(std::move(rows)) {}

  std::int32_t width = 1;
  std::int32_t height = 1;
  std::uint16_t bitCount = 24;
  std::uint32_t compression = 0;
  std::uint32_t infoSize = 40;                        // bytes after the first 40 are zeros
  std::vector<std::array<std::uint8_t, 4>> palette;   // blue, green, red, reserved
  std::optional<std::array<std::uint32_t, 3>> masks;  // red, green, blue
  std::optional<std::int32_t> offBits;                // default: where the layout ends
  std::int32_t xPelsPerMeter = 2835;
  std::int32_t yPelsPerMeter = 2835;
  std::vector<std::uint8_t> rows;  // stored rows, bottom row first, padded
};

// The whole file: headers, palette or masks, then the rows.
std::vector<std::uint8_t> encodeBmp(const BmpLayout& layout);

// A layout of these header fields, as the reader's gate judges them: a
// picture of up to 64 pixels gets zero rows and, at palette depths, a full
// black palette; a larger one is headers alone.
BmpLayout headerLayout(std::int32_t width, std::int32_t height, std::uint16_t bitCount, std::uint32_t compression = 0,
                       std::uint32_t infoSize = 40);

// The layout stored as bit fields with these channel masks.
BmpLayout withMasks(BmpLayout layout, std::uint32_t red, std::uint32_t green, std::uint32_t blue);

// Stored rows for a picture: valueAt(x, y), with y = 0 the top row, gives a
// palette index (1, 4, 8 bits), a 16-bit word, or 0xAARRGGBB (24, 32 bits).
std::vector<std::uint8_t> packRows(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
                                   const std::function<std::uint32_t(std::int32_t, std::int32_t)>& valueAt);

// A picture that differs in every channel from pixel to pixel and from seed
// to seed, with a full palette of its own at the palette depths.
BmpLayout patterned(std::int32_t width, std::int32_t height, std::uint16_t bitCount, std::uint32_t seed);

// Bytes per stored row, padding included.
std::size_t storedRowBytes(std::int32_t width, std::uint16_t bitCount);

// Paths in UTF-8.
void writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readFileBytes(const std::string& path);

}  // namespace kestrio::testing
