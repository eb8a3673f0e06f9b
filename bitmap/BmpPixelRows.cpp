#include "bitmap/BmpPixelRows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace kestrio {
namespace {

// Rows are read in pieces of at most this many bytes; a multiple of 12, so a
// piece always starts on a whole byte, word, 3- and 4-byte pixel.
constexpr std::size_t kPieceBytes = 12 * 5461;

struct MaskChannel {
  std::uint16_t mask;
  int shift;  // brings the mask down to 31 or less
};

MaskChannel channelOf(std::uint16_t mask) {
  int shift = 0;
  while ((mask >> shift) > 31) ++shift;
  return {mask, shift};
}

// Turns the bytes of one row piece into pixels. `arrived` of the piece's
// `count` bytes came from the file; the rest take the reader's rule for a
// file that ended.
class RowUnpacker {
 public:
  RowUnpacker(std::int32_t bitDepth, std::span<const RgbaPixel> palette, const ColourMasks& masks)
      : bitDepth_(bitDepth), red_(channelOf(masks.red)), green_(channelOf(masks.green)),
        blue_(channelOf(masks.blue)) {
    // Entries that the palette lacks come out black, so no index reads past it.
    lookup_.fill(kBlackPixel);
    std::copy_n(palette.begin(), std::min<std::size_t>(palette.size(), lookup_.size()), lookup_.begin());
  }

  void unpack(const std::uint8_t* bytes, std::size_t arrived, std::size_t count,
              std::uint64_t pieceStart, std::span<RgbaPixel> row) {
    switch (bitDepth_) {
      case 24: unpack24(bytes, arrived, pieceStart / 3, row); break;
      case 16: unpack16(bytes, arrived, count, pieceStart / 2, row); break;
      case 8: unpackPacked<8>(bytes, arrived, count, pieceStart, row); break;
      case 4: unpackPacked<4>(bytes, arrived, count, pieceStart * 2, row); break;
      case 1: unpackPacked<1>(bytes, arrived, count, pieceStart * 8, row); break;
      default: break;
    }
  }

 private:
  static void unpack24(const std::uint8_t* bytes, std::size_t arrived, std::uint64_t firstPixel,
                       std::span<RgbaPixel> row) {
    RgbaPixel* pixel = row.data() + firstPixel;
    const std::size_t whole = arrived / 3;
    for (std::size_t i = 0; i < whole; ++i, bytes += 3) {
      pixel[i].blue = bytes[0];
      pixel[i].green = bytes[1];
      pixel[i].red = bytes[2];
    }
    // A pixel cut by the end of the file keeps its other bytes.
    std::memcpy(&pixel[whole], bytes, arrived % 3);
  }

  RgbaPixel split(std::uint16_t word) const {
    auto channel = [word](MaskChannel c) {
      return static_cast<std::uint8_t>(((word & c.mask) >> c.shift) * 8);
    };
    return RgbaPixel{channel(blue_), channel(green_), channel(red_), 0};
  }

  void unpack16(const std::uint8_t* bytes, std::size_t arrived, std::size_t count,
                std::uint64_t firstPixel, std::span<RgbaPixel> row) {
    RgbaPixel* pixel = row.data() + firstPixel;
    const std::size_t words = count / 2;
    std::size_t i = 0;
    for (; 2 * i + 1 < arrived; ++i) {
      scratchWord_ = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
      pixel[i] = split(scratchWord_);
    }
    if (2 * i < arrived) {  // only the low byte of this word arrived
      scratchWord_ = static_cast<std::uint16_t>((scratchWord_ & 0xFF00) | bytes[2 * i]);
    }
    if (i < words) std::fill(pixel + i, pixel + words, split(scratchWord_));
  }

  // 8, 4 and 1 bits: each byte holds 8 / Bits palette indices, high bits first.
  template <int Bits>
  void unpackPacked(const std::uint8_t* bytes, std::size_t arrived, std::size_t count,
                    std::uint64_t firstPixel, std::span<RgbaPixel> row) {
    constexpr int perByte = 8 / Bits;
    constexpr unsigned indexMask = (1u << Bits) - 1;
    const std::uint64_t width = row.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (i < arrived) scratchByte_ = bytes[i];
      const std::uint64_t x = firstPixel + i * perByte;
      for (int k = 0; k < perByte && x + k < width; ++k) {
        row[x + k] = lookup_[(scratchByte_ >> (8 - Bits * (k + 1))) & indexMask];
      }
    }
  }

  std::int32_t bitDepth_;
  MaskChannel red_, green_, blue_;
  std::array<RgbaPixel, 256> lookup_;
  std::uint8_t scratchByte_ = 0;
  std::uint16_t scratchWord_ = 0;
};

}  // namespace

void readPixelRows(GuardedReader& in, BitmapImage& image, std::int32_t bitDepth,
                   std::span<const RgbaPixel> palette, const ColourMasks& masks) {
  const auto width = static_cast<std::uint64_t>(image.getWidth());
  const std::uint64_t dataBytes = (width * static_cast<std::uint64_t>(bitDepth) + 7) / 8;
  const std::size_t paddingBytes = static_cast<std::size_t>((4 - dataBytes % 4) % 4);
  const bool direct = bitDepth == 32;  // file bytes are the pixel bytes
  const bool repeatsAfterEnd = bitDepth <= 16;

  RowUnpacker unpacker(bitDepth, palette, masks);
  std::vector<std::uint8_t> piece(direct ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(dataBytes, kPieceBytes)));
  std::array<std::uint8_t, 3> padding;

  for (std::int32_t stored = 0; stored < image.getHeight(); ++stored) {
    if (in.atEnd() && !repeatsAfterEnd) break;  // the rest stays white
    const std::span<RgbaPixel> row = image.storedRow(stored);
    for (std::uint64_t start = 0; start < dataBytes; start += kPieceBytes) {
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(dataBytes - start, kPieceBytes));
      std::uint8_t* destination = direct ? reinterpret_cast<std::uint8_t*>(row.data()) + start : piece.data();
      const std::size_t arrived = in.readUnlessAtEnd(destination, count) ? in.lastCount() : 0;
      unpacker.unpack(destination, arrived, count, start, row);
    }
    in.readUnlessAtEnd(padding.data(), paddingBytes);
  }
}

}  // namespace kestrio
