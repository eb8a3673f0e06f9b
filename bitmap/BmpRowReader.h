#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "bitmap/BmpVerdict.h"
#include "bitmap/ByteSource.h"
#include "bitmap/GuardedReader.h"
#include "bitmap/RowUnpacker.h"

namespace kestrio {

// Where readRow sends a stored row, always in frame layout:
// the blue, green, red bytes of a frame row's first `columns` pixels, with
// the one rule for a file that ends early (the rest of the row is dropped);
struct FrameRow {
  std::uint8_t* bytes;
  std::uint64_t columns;
};
// the same bytes handed piece by piece, as they are decoded, to whatever
// takes them (an output, a resampler), so no row is ever held whole;
class FrameRowPieces {
 public:
  // The most bytes that one claim asks for.
  virtual std::size_t capacity() const = 0;
  // Room for the row's next `count` bytes, filled before the next claim.
  virtual std::span<std::uint8_t> claim(std::size_t count) = 0;

 protected:
  ~FrameRowPieces() = default;
};
struct PiecedFrameRow {
  FrameRowPieces& pieces;
  std::uint64_t columns;
};
// or nowhere: a row that is not shown, of which only what the rows after an
// early end repeat is kept.
struct SkippedRow {};

// A BMP file's pixel rows, handed out one at a time, bottom row first, from
// the source it reads, so a frame is written from it without holding the
// picture. The headers are
// judged once, on opening. Everything between the headers and the rows is
// placed by bfOffBits alone: the palette's entry count and the gap before
// the rows come from it, and biSize only matters where a longer info header
// would otherwise be read as palette.
class BmpRowReader {
 public:
  explicit BmpRowReader(std::unique_ptr<ByteSource> source);
  // Opens a file by its narrow path.
  explicit BmpRowReader(const char* path);

  // The verdict on the headers, and the fault of every read so far: when
  // the system failed the open or a read, the rows are not the file's, and
  // the caller must not pass them off as the image.
  BmpReport report() const;
  bool accepted() const { return report_.verdict == BmpVerdict::accepted; }
  const BmpHeader& header() const { return report_.header; }
  // The bytes it reads, for the opener that made them.
  ByteSource& source() { return *source_; }

  // Only once accepted:
  std::int32_t width() const { return report_.header.width; }
  std::int32_t height() const { return report_.header.height; }
  std::int32_t bitDepth() const { return report_.header.bitCount; }
  std::span<const PaletteEntry> palette() const { return palette_; }

  // Decodes the next stored row into the sink. One rule for a file that
  // ends early serves every sink.
  void readRow(FrameRow row);
  void readRow(PiecedFrameRow row);
  void readRow(SkippedRow row);

 private:
  void readTables();
  std::int64_t readPalette();
  ColourMasks readMasks();
  template <typename Sink>
  void decodeRow(Sink sink);

  std::unique_ptr<ByteSource> source_;
  std::optional<GuardedReader> in_;
  BmpReport report_;
  std::vector<PaletteEntry> palette_;
  std::optional<RowUnpacker> unpacker_;
  std::uint64_t dataBytes_ = 0;  // of a stored row, padding excluded
  std::size_t paddingBytes_ = 0;
  std::vector<std::uint8_t> piece_;
};

}  // namespace kestrio
