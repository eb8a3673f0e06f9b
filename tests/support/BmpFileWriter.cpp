/*
 * Builds BMP files in memory from a BmpLayout and moves whole files between memory and disk.
 * patterned and headerLayout fill a layout, withMasks adds colour masks to one, and encodeBmp
 * turns it into bytes. The header fields are written as the layout gives them, without a check
 * against each other or the rows, so a header may promise what the rows do not hold. Rows come
 * from packRows, padded to the size that storedRowBytes gives.
 */
#include "tests/support/BmpFileWriter.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/Utf8Paths.h"

namespace kestrio::testing {
namespace {

// Low byte first, whatever the host's byte order; bits above 16 are dropped. 0x4D42 comes out as
// 42 4D, the letters "BM".
void putU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  putU16(out, value & 0xFFFF);
  putU16(out, value >> 16);
}

}  // namespace

// Bits are rounded up to whole bytes, then to a multiple of four: 3 pixels of 24 bits take 9 bytes
// and are stored in 12. The width must not be negative, since it is converted to an unsigned size.
std::size_t storedRowBytes(std::int32_t width, std::uint16_t bitCount) {
  const std::size_t dataBytes = (static_cast<std::size_t>(width) * bitCount + 7) / 8;
  return (dataBytes + 3) / 4 * 4;
}

std::vector<std::uint8_t> encodeBmp(const BmpLayout& layout) {
  // An infoSize below 40 changes only the biSize field; the full 40 header bytes are still
  // written.
  const std::size_t extraInfo = layout.infoSize > 40 ? layout.infoSize - 40 : 0;
  const std::size_t tables = layout.palette.size() * 4 + (layout.masks ? 12 : 0);
  const auto naturalOffBits = static_cast<std::int32_t>(54 + extraInfo + tables);
  // An offBits given by the layout goes into the header as it is. If it is smaller than the
  // natural offset, the rows still follow the tables and only the field differs.
  const std::int32_t offBits = layout.offBits.value_or(naturalOffBits);

  std::vector<std::uint8_t> out;
  putU16(out, 0x4D42);                                                           // bfType "BM"
  putU32(out, static_cast<std::uint32_t>(naturalOffBits + layout.rows.size()));  // bfSize
  putU16(out, 0);                                                                // bfReserved1
  putU16(out, 0);                                                                // bfReserved2
  putU32(out, static_cast<std::uint32_t>(offBits));                              // bfOffBits
  putU32(out, layout.infoSize);                                                  // biSize
  putU32(out, static_cast<std::uint32_t>(layout.width));                         // biWidth
  putU32(out, static_cast<std::uint32_t>(layout.height));                        // biHeight
  putU16(out, 1);                                                                // biPlanes
  putU16(out, layout.bitCount);                                                  // biBitCount
  putU32(out, layout.compression);                                               // biCompression
  putU32(out, static_cast<std::uint32_t>(layout.rows.size()));                   // biSizeImage
  putU32(out, static_cast<std::uint32_t>(layout.xPelsPerMeter));                 // biXPelsPerMeter
  putU32(out, static_cast<std::uint32_t>(layout.yPelsPerMeter));                 // biYPelsPerMeter
  putU32(out, static_cast<std::uint32_t>(layout.palette.size()));                // biClrUsed
  putU32(out, 0);                                                                // biClrImportant
  out.insert(out.end(), extraInfo, 0);
  // Masks lie between the info header and the palette, and add 12 bytes to the natural offset: 54
  // + 12 = 66 with a 40-byte header and no palette.
  if (layout.masks) {
    for (std::uint32_t mask : *layout.masks) putU32(out, mask);
  }
  for (const auto& entry : layout.palette) out.insert(out.end(), entry.begin(), entry.end());
  // A bfOffBits past the tables leaves a gap of zeros before the rows.
  if (offBits > naturalOffBits) out.insert(out.end(), static_cast<std::size_t>(offBits - naturalOffBits), 0);
  out.insert(out.end(), layout.rows.begin(), layout.rows.end());
  return out;
}

// valueAt gets y counted from the top, although rows are filled from the bottom up. Only the low
// bitCount bits of its value are kept. The buffer starts as zeros, which the padding keeps and the
// |= of the 1- and 4-bit cases relies on. The height must not be negative.
std::vector<std::uint8_t> packRows(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
                                   const std::function<std::uint32_t(std::int32_t, std::int32_t)>& valueAt) {
  const std::size_t rowBytes = storedRowBytes(width, bitCount);
  std::vector<std::uint8_t> rows(rowBytes * static_cast<std::size_t>(height), 0);
  for (std::int32_t stored = 0; stored < height; ++stored) {
    const std::int32_t y = height - 1 - stored;  // bottom row first
    std::uint8_t* row = rows.data() + rowBytes * static_cast<std::size_t>(stored);
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint32_t value = valueAt(x, y);
      switch (bitCount) {
        // The leftmost pixel takes the highest bit: x = 10 lands in byte 1, bit 5.
        case 1: row[x / 8] |= static_cast<std::uint8_t>((value & 1) << (7 - x % 8)); break;
        case 4: row[x / 2] |= static_cast<std::uint8_t>((value & 15) << (x % 2 == 0 ? 4 : 0)); break;
        case 8: row[x] = static_cast<std::uint8_t>(value); break;
        case 16:
          row[2 * x] = static_cast<std::uint8_t>(value);
          row[2 * x + 1] = static_cast<std::uint8_t>(value >> 8);
          break;
        case 24:
        case 32: {
          const int size = bitCount / 8;
          // Lowest byte first, so 0x112233 at 24 bits is stored as 33 22 11.
          for (int byte = 0; byte < size; ++byte) {
            row[size * x + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
          }
          break;
        }
        default: throw std::invalid_argument("unsupported bit count");
      }
    }
  }
  return rows;
}

void writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(pathFromUtf8(path), std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // One test covers both steps, as a stream that failed to open also fails the write.
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> readFileBytes(const std::string& path) {
  std::ifstream file(pathFromUtf8(path), std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The same arguments give the same bytes, so a test can rebuild its expected picture. The unsigned
// products wrap around by design of the type, and packRows cuts them to the depth.
BmpLayout patterned(std::int32_t width, std::int32_t height, std::uint16_t bitCount, std::uint32_t seed) {
  BmpLayout layout(width, height, bitCount);
  layout.rows = testing::packRows(width, height, bitCount, [seed](std::int32_t x, std::int32_t y) {
    const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
    return (ux * 2654435761u) ^ (uy * 40503u) ^ (seed * 0x9E3779B9u) ^ ((ux + uy) << 11);
  });
  if (bitCount <= 8) {
    for (std::uint32_t i = 0; i < (1u << bitCount); ++i) {
      // The fourth byte is the entry's index, which keeps all entries distinct. With seed 5, entry
      // 1 is 42, 91, 242, 1.
      layout.palette.push_back({static_cast<std::uint8_t>(i * 37 + seed), static_cast<std::uint8_t>(i * 91),
                                static_cast<std::uint8_t>(255 - i * 13), static_cast<std::uint8_t>(i)});
    }
  }
  return layout;
}

BmpLayout headerLayout(std::int32_t width, std::int32_t height, std::uint16_t bitCount, std::uint32_t compression,
                       std::uint32_t infoSize) {
  BmpLayout layout(width, height, bitCount);
  layout.compression = compression, layout.infoSize = infoSize;
  const std::int32_t rows = std::abs(height);
  // Rows are made for at most 64 pixels, so a header with huge dimensions costs no memory; 8 × 8
  // gets them, 65 × 1 does not. The product is 64-bit because large sides would overflow 32 bits.
  if (width > 0 && std::int64_t{width} * rows <= 64) layout.rows.assign(storedRowBytes(width, bitCount) * rows, 0);
  for (unsigned i = 0; bitCount <= 8 && i < (1u << bitCount); ++i) layout.palette.push_back({0, 0, 0, 0});
  return layout;
}

// Works on its own copy, so the caller's layout keeps its compression and masks.
BmpLayout withMasks(BmpLayout layout, std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  layout.compression = 3;
  layout.masks = std::array<std::uint32_t, 3>{red, green, blue};
  return layout;
}

}  // namespace kestrio::testing
