#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kestrio {

// A BMP palette entry as the file stores it: blue, green, red and a
// reserved byte; the decoder gives the colour of a 16-bit word so too.
using PaletteEntry = std::array<std::uint8_t, 4>;

// Colour masks of a 16-bit file; the start values give five bits a channel.
struct ColourMasks {
  std::uint16_t red = 0x7C00;
  std::uint16_t green = 0x03E0;
  std::uint16_t blue = 0x001F;
};

// Rows are read in pieces of at most this many bytes: the largest multiple
// of 12 within 64 KiB, so a piece always starts on a whole byte, word, 3-
// and 4-byte pixel, and its buffer stays small whatever the row's width.
inline constexpr std::size_t kPieceBytes = 12 * 5461;

// Blue, green, red bytes for the pixels first to end - 1 of a row, the
// first of them at `bytes`; pixels outside are dropped.
struct BgrWindow {
  std::uint8_t* bytes;
  std::uint64_t first;
  std::uint64_t end;
  std::uint8_t* at(std::uint64_t x) const { return bytes + 3 * (x - first); }
};

// Turns the stored bytes of one row piece into pixels. `arrived` of the
// piece's `count` bytes came from the file; for the rest, 24- and 32-bit
// pixels are white and lower depths repeat the last byte or word that
// arrived, 0 if none did. Pixels come out as blue, green, red bytes.
class RowUnpacker {
 public:
  RowUnpacker(std::int32_t bitDepth, std::span<const PaletteEntry> palette, const ColourMasks& masks);

  void unpack(const std::uint8_t* bytes, std::size_t arrived, std::size_t count, std::uint64_t pieceStart,
              const BgrWindow& window);

  // A piece that is not shown: only the last byte or word that arrived
  // matters, for the rows after an early end.
  void skip(const std::uint8_t* bytes, std::size_t arrived);

 private:
  struct MaskChannel {
    std::uint16_t mask;
    int shift;  // brings the mask down to 31 or less
  };
  static MaskChannel channelOf(std::uint16_t mask);
  PaletteEntry split(std::uint16_t word) const;

  // The rules for every depth below 24 bits.
  template <typename Target>
  void unpackByRule(const std::uint8_t* bytes, std::size_t arrived, std::size_t count, std::uint64_t pieceStart,
                    Target& target);
  template <typename Target>
  void unpack16(const std::uint8_t* bytes, std::size_t arrived, std::size_t count, std::uint64_t firstPixel,
                Target& target);
  template <int Bits, typename Target>
  void unpackPacked(const std::uint8_t* bytes, std::size_t arrived, std::size_t count, std::uint64_t firstPixel,
                    Target& target);
  // The fast paths: whole pieces of 24 and 32 bits, and of palette indices.
  void directToBgr(const std::uint8_t* bytes, std::size_t arrived, std::size_t count, std::uint64_t pieceStart,
                   const BgrWindow& window) const;
  template <int Bits>
  void packedToBgr(const std::uint8_t* bytes, std::size_t count, std::uint64_t firstPixel, const BgrWindow& window);

  std::int32_t bitDepth_;
  MaskChannel red_, green_, blue_;
  std::array<PaletteEntry, 256> bgrLookup_;  // blue, green, red and a spare byte 0
  // Whole bytes of indices as frame bytes, filled for their depth only: the
  // eight pixels of a 1-bit byte, or the two of a 4-bit byte and two spare.
  std::array<std::array<std::uint8_t, 24>, 256> oneBitRuns_;
  std::array<std::array<std::uint8_t, 8>, 256> fourBitPairs_;
  std::uint8_t scratchByte_ = 0;
  std::uint16_t scratchWord_ = 0;
};

}  // namespace kestrio
