#include "bitmap/RowUnpacker.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kestrio {
namespace {

// Where the rules put pixels: the frame bytes of a window of the row.
struct BgrTarget {
  const BgrWindow& window;
  std::uint64_t end;
  void put(std::uint64_t x, const PaletteEntry& p) {
    if (x < end) std::memcpy(window.at(x), p.data(), 3);
  }
  void fill(std::uint64_t from, std::uint64_t to, const PaletteEntry& p) {
    for (std::uint64_t x = from; x < std::min(to, end); ++x) put(x, p);
  }
};

}  // namespace

RowUnpacker::MaskChannel RowUnpacker::channelOf(std::uint16_t mask) {
  int shift = 0;
  while ((mask >> shift) > 31) ++shift;
  return {mask, shift};
}

RowUnpacker::RowUnpacker(std::int32_t bitDepth, std::span<const PaletteEntry> palette, const ColourMasks& masks)
    : bitDepth_(bitDepth), red_(channelOf(masks.red)), green_(channelOf(masks.green)), blue_(channelOf(masks.blue)) {
  // Entries that the palette lacks come out black, so no index reads past it.
  bgrLookup_.fill(PaletteEntry{});
  for (std::size_t i = 0; i < std::min<std::size_t>(palette.size(), bgrLookup_.size()); ++i)
    bgrLookup_[i] = {palette[i][0], palette[i][1], palette[i][2], 0};
  for (unsigned byte = 0; byte < 256 && bitDepth_ == 1; ++byte) {
    for (unsigned k = 0; k < 8; ++k)
      std::memcpy(&oneBitRuns_[byte][3 * k], bgrLookup_[(byte >> (7 - k)) & 1].data(), 3);
  }
  for (unsigned byte = 0; byte < 256 && bitDepth_ == 4; ++byte) {
    std::memcpy(&fourBitPairs_[byte][0], bgrLookup_[byte >> 4].data(), 3);
    std::memcpy(&fourBitPairs_[byte][3], bgrLookup_[byte & 15].data(), 4);
    fourBitPairs_[byte][7] = 0;
  }
}

void RowUnpacker::unpack(const std::uint8_t* bytes, std::size_t arrived, std::size_t count, std::uint64_t pieceStart,
                         const BgrWindow& window) {
  if (bitDepth_ >= 24) return directToBgr(bytes, arrived, count, pieceStart, window);
  if (arrived == count && count > 0) {  // the common case, without the rules for an early end
    switch (bitDepth_) {
      case 8: return packedToBgr<8>(bytes, count, pieceStart, window);
      case 4: return packedToBgr<4>(bytes, count, pieceStart * 2, window);
      case 1: return packedToBgr<1>(bytes, count, pieceStart * 8, window);
      default: break;
    }
  }
  BgrTarget target{window, window.end};
  unpackByRule(bytes, arrived, count, pieceStart, target);
}

void RowUnpacker::skip(const std::uint8_t* bytes, std::size_t arrived) {
  if (arrived == 0) return;
  if (bitDepth_ == 16) {
    // As unpack16 leaves it: the last whole word, then a lone low byte.
    if (arrived >= 2) {
      const std::size_t word = arrived / 2 - 1;
      scratchWord_ = static_cast<std::uint16_t>(bytes[2 * word] | (bytes[2 * word + 1] << 8));
    }
    if (arrived % 2 == 1) scratchWord_ = static_cast<std::uint16_t>((scratchWord_ & 0xFF00) | bytes[arrived - 1]);
  } else if (bitDepth_ < 16) {
    scratchByte_ = bytes[arrived - 1];
  }
}

template <typename Target>
void RowUnpacker::unpackByRule(const std::uint8_t* bytes, std::size_t arrived, std::size_t count,
                               std::uint64_t pieceStart, Target& target) {
  switch (bitDepth_) {
    case 16: unpack16(bytes, arrived, count, pieceStart / 2, target); break;
    case 8: unpackPacked<8>(bytes, arrived, count, pieceStart, target); break;
    case 4: unpackPacked<4>(bytes, arrived, count, pieceStart * 2, target); break;
    case 1: unpackPacked<1>(bytes, arrived, count, pieceStart * 8, target); break;
    default: break;
  }
}

PaletteEntry RowUnpacker::split(std::uint16_t word) const {
  auto channel = [word](MaskChannel c) { return static_cast<std::uint8_t>(((word & c.mask) >> c.shift) * 8); };
  return {channel(blue_), channel(green_), channel(red_), 0};
}

template <typename Target>
void RowUnpacker::unpack16(const std::uint8_t* bytes, std::size_t arrived, std::size_t count, std::uint64_t firstPixel,
                           Target& target) {
  const std::size_t words = count / 2;
  std::size_t i = 0;
  for (; 2 * i + 1 < arrived; ++i) {
    scratchWord_ = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    target.put(firstPixel + i, split(scratchWord_));
  }
  if (2 * i < arrived) {  // only the low byte of this word arrived
    scratchWord_ = static_cast<std::uint16_t>((scratchWord_ & 0xFF00) | bytes[2 * i]);
  }
  if (i < words) target.fill(firstPixel + i, firstPixel + words, split(scratchWord_));
}

// 8, 4 and 1 bits: each byte holds 8 / Bits palette indices, high bits first.
template <int Bits, typename Target>
void RowUnpacker::unpackPacked(const std::uint8_t* bytes, std::size_t arrived, std::size_t count,
                               std::uint64_t firstPixel, Target& target) {
  constexpr int perByte = 8 / Bits;
  constexpr unsigned indexMask = (1u << Bits) - 1;
  for (std::size_t i = 0; i < count; ++i) {
    if (i < arrived) scratchByte_ = bytes[i];
    const std::uint64_t x = firstPixel + i * perByte;
    for (int k = 0; k < perByte && x + k < target.end; ++k) {
      target.put(x + k, bgrLookup_[(scratchByte_ >> (8 - Bits * (k + 1))) & indexMask]);
    }
  }
}

// 24 and 32 bits: blue, green, red lead each pixel; what does not arrive
// stays white.
void RowUnpacker::directToBgr(const std::uint8_t* bytes, std::size_t arrived, std::size_t count,
                              std::uint64_t pieceStart, const BgrWindow& window) const {
  const std::size_t stride = static_cast<std::size_t>(bitDepth_ / 8);
  const std::uint64_t first = pieceStart / stride;
  const std::uint64_t shown = window.end > first ? std::min<std::uint64_t>(count / stride, window.end - first) : 0;
  if (shown == 0) return;
  std::uint8_t* to = window.at(first);
  for (std::size_t i = 0; i < shown; ++i, bytes += stride, to += 3) {
    const std::size_t at = stride * i;
    if (at + stride <= arrived) {
      to[0] = bytes[0], to[1] = bytes[1], to[2] = bytes[2];
    } else {
      for (std::size_t c = 0; c < 3; ++c) to[c] = at + c < arrived ? bytes[c] : 255;
    }
  }
}

// A whole piece of palette indices as blue, green, red bytes: each pixel is
// stored as four bytes, the fourth overwritten by the next pixel.
template <int Bits>
void RowUnpacker::packedToBgr(const std::uint8_t* bytes, std::size_t count, std::uint64_t firstPixel,
                              const BgrWindow& window) {
  constexpr int perByte = 8 / Bits;
  constexpr unsigned indexMask = (1u << Bits) - 1;
  scratchByte_ = bytes[count - 1];
  if (firstPixel >= window.end) return;
  const std::uint64_t shown = window.end - firstPixel;
  // Whole bytes whose pixels all show and leave a spare byte after them.
  const std::uint64_t wholeBytes = std::min<std::uint64_t>(count, (shown - 1) / perByte);
  std::uint8_t* to = window.at(firstPixel);
  if constexpr (Bits == 1) {
    for (std::size_t i = 0; i < wholeBytes; ++i, to += 24) std::memcpy(to, oneBitRuns_[bytes[i]].data(), 24);
  } else if constexpr (Bits == 4) {
    // Two bytes make four pixels: one 8-byte and one 4-byte store.
    std::size_t i = 0;
    for (; std::endian::native == std::endian::little && i + 2 <= wholeBytes; i += 2, to += 12) {
      std::uint64_t first, second;
      std::memcpy(&first, fourBitPairs_[bytes[i]].data(), 8);
      std::memcpy(&second, fourBitPairs_[bytes[i + 1]].data(), 8);
      const std::uint64_t low = (first & 0xFFFFFFFFFFFFu) | second << 48;
      const auto high = static_cast<std::uint32_t>(second >> 16);
      std::memcpy(to, &low, 8);
      std::memcpy(to + 8, &high, 4);
    }
    for (; i < wholeBytes; ++i, to += 6) std::memcpy(to, fourBitPairs_[bytes[i]].data(), 8);
  } else {
    for (std::size_t i = 0; i < wholeBytes; ++i) {
      const unsigned byte = bytes[i];
      for (int k = 0; k < perByte; ++k, to += 3) {
        std::memcpy(to, bgrLookup_[(byte >> (8 - Bits * (k + 1))) & indexMask].data(), 4);
      }
    }
  }
  for (std::uint64_t x = firstPixel + wholeBytes * perByte; x < std::min(window.end, firstPixel + count * perByte);
       ++x, to += 3) {
    const unsigned byte = bytes[(x - firstPixel) / perByte];
    std::memcpy(to, bgrLookup_[(byte >> (8 - Bits * ((x - firstPixel) % perByte + 1))) & indexMask].data(), 3);
  }
}

}  // namespace kestrio
