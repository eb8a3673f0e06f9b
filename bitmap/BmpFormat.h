#pragma once

#include <cstdint>

// What the reader takes of the BMP format, in one place: the gate judges
// headers by it, and the image and the row decoder rely on it.
namespace kestrio::bmp {

inline constexpr std::uint16_t kType = 0x4D42;     // "BM"
inline constexpr std::uint32_t kUncompressed = 0;  // BI_RGB
inline constexpr std::uint32_t kRle8 = 1;          // BI_RLE8
inline constexpr std::uint32_t kRle4 = 2;          // BI_RLE4
inline constexpr std::uint32_t kBitFields = 3;     // BI_BITFIELDS, taken at 16 bits only
inline constexpr std::uint32_t kJpeg = 4;          // BI_JPEG
inline constexpr std::uint32_t kPng = 5;           // BI_PNG
inline constexpr std::int64_t kHeadersEnd = 54;    // 14-byte file header + 40

// Grids beyond this many pixels (a 4 GiB grid) are refused, so a few hostile
// header bytes cannot make the process allocate without bound.
inline constexpr std::int64_t kMaxPixels = std::int64_t{1} << 30;

constexpr bool isSupportedDepth(std::int32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}
constexpr bool hasPaletteDepth(std::int32_t bits) { return bits == 1 || bits == 4 || bits == 8; }

}  // namespace kestrio::bmp
