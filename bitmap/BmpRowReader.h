#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bitmap/BmpHeader.h"
#include "bitmap/GuardedReader.h"
#include "bitmap/RgbaPixel.h"
#include "bitmap/RowUnpacker.h"
#include "platform/FileHandles.h"

namespace kestrio {

// A BMP file opened for its pixel rows, which it hands out one at a time,
// bottom row first: BitmapImage::readBmp fills its grid from it, and a frame
// can be written from it without holding the picture. Everything between
// the headers and the rows is placed by bfOffBits alone: the palette's entry
// count and the gap before the rows come from it, and biSize only matters
// where a longer info header would otherwise be read as palette.
class BmpRowReader {
 public:
  enum class Opening {
    notOpened,  // the file cannot be opened
    notBmp,     // its first two bytes are not "BM"
    refused,    // cut in the headers, or a header the reader does not take
    accepted,   // rows follow
  };

  explicit BmpRowReader(const char* path);

  Opening opening() const { return opening_; }
  // The header, complete unless the file ended inside it.
  const BmpHeader& header() const { return header_; }
  bool headerComplete() const { return headerComplete_; }
  // Set when the system failed the open or a read: then the rows are not the
  // file's, and the caller must not pass them off as the image.
  BmpFault fault() const;

  // Only once accepted:
  std::int32_t width() const { return header_.width; }
  std::int32_t height() const { return header_.height; }
  std::int32_t bitDepth() const { return header_.bitCount; }
  std::span<const RgbaPixel> palette() const { return palette_; }

  // Unpacks the next stored row into `row` (width() pixels). 24- and 32-bit
  // pixels that the file ends before keep what `row` held.
  void readRow(std::span<RgbaPixel> row);

  // The next stored row's first `columns` pixels as blue, green, red bytes,
  // as readRow into a white row would give them.
  void readRowAsBgr(std::uint8_t* bgr, std::int32_t columns);

  // Passes over the next stored row, keeping only what later rows of a file
  // that ends early repeat; past the end it costs nothing.
  void skipRow();

 private:
  void readTables();
  std::int64_t readPalette();
  ColourMasks readMasks();

  std::vector<char> readBuffer_;  // outlives the file that reads into it
  platform::FileHandle file_;
  std::optional<GuardedReader> in_;
  Opening opening_ = Opening::notOpened;
  BmpFault openFault_ = BmpFault::none;
  BmpHeader header_;
  bool headerComplete_ = false;
  std::vector<RgbaPixel> palette_;
  std::optional<RowUnpacker> unpacker_;
  std::uint64_t dataBytes_ = 0;  // of a stored row, padding excluded
  std::size_t paddingBytes_ = 0;
  std::vector<std::uint8_t> piece_;
};

}  // namespace kestrio
