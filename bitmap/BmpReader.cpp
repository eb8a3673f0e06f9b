#include <algorithm>
#include <array>

#include "bitmap/BitmapImage.h"
#include "bitmap/BmpHeader.h"
#include "bitmap/BmpPixelRows.h"
#include "platform/FileHandles.h"

// Loading a BMP file into a BitmapImage. Everything between the headers and
// the pixel rows is placed by bfOffBits alone: the palette's entry count and
// the gap before the rows come from it, and biSize only matters where a
// longer info header would otherwise be read as palette.
namespace kestrio {

class BmpLoad {
 public:
  BmpLoad(BitmapImage& image, GuardedReader& in, const BmpHeader& header)
      : image_(image), in_(in), header_(header) {}

  void readTablesAndRows() {
    ColourMasks masks;
    std::int64_t gap = header_.offBits - kHeadersEnd;
    if (image_.hasPalette()) {
      gap = readPalette();
    } else if (header_.bitCount == 16 && header_.compression == kBitFields) {
      masks = readMasks();
      gap -= 12;
    }
    in_.skipUnlessAtEnd(static_cast<std::uint64_t>(std::max<std::int64_t>(gap, 0)));
    readPixelRows(in_, image_, image_.bitDepth_, image_.palette_, masks);
  }

 private:
  // Reads the file's colour table and returns the gap that follows the full
  // table of the depth, whatever count the file gave.
  std::int64_t readPalette() {
    std::int64_t tablesStart = kHeadersEnd;
    // Editors write 108- and 124-byte info headers before the palette.
    const std::int64_t infoEnd = 14 + std::int64_t{header_.infoSize};
    if (header_.infoSize > 40 && infoEnd <= header_.offBits) {
      in_.skipUnlessAtEnd(header_.infoSize - 40);
      tablesStart = infoEnd;
    }
    const std::int64_t fullTable = std::int64_t{1} << image_.bitDepth_;
    const std::int64_t count = std::clamp<std::int64_t>((header_.offBits - tablesStart) / 4, 0, fullTable);
    // Entries that the file ends before stay black.
    image_.palette_.assign(static_cast<std::size_t>(count), kBlackPixel);
    if (count > 0) in_.readUnlessAtEnd(image_.palette_.data(), image_.palette_.size() * sizeof(RgbaPixel));
    return header_.offBits - tablesStart - 4 * fullTable;
  }

  ColourMasks readMasks() {
    ColourMasks masks;
    for (std::uint16_t* mask : {&masks.red, &masks.green, &masks.blue}) {
      // Only the low 16 bits count; bytes that do not arrive keep the start value.
      std::array<std::uint8_t, 4> bytes{static_cast<std::uint8_t>(*mask), static_cast<std::uint8_t>(*mask >> 8), 0, 0};
      in_.readUnlessAtEnd(bytes.data(), bytes.size());
      *mask = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    }
    return masks;
  }

  BitmapImage& image_;
  GuardedReader& in_;
  const BmpHeader& header_;
};

bool BitmapImage::readBmp(const char* path) {
  platform::FileHandle file = platform::openByNarrowPath(path, "rb");
  if (!file) {
    resetAfterFailedLoad();
    return false;
  }
  GuardedReader in(file.get());
  const BmpHeaderReading reading = readBmpHeader(in);
  const BmpHeader& header = reading.header;
  if (reading.verdict == BmpHeaderVerdict::notBmp) return false;
  if (reading.verdict != BmpHeaderVerdict::truncated) {
    xPixelsPerMeter_ = header.xPelsPerMeter;
    yPixelsPerMeter_ = header.yPelsPerMeter;
  }
  const bool accepted = reading.verdict == BmpHeaderVerdict::accepted &&
                        std::int64_t{header.width} * header.height <= kMaxPixels;
  if (!accepted || !setBitDepth(header.bitCount) || !setSize(header.width, header.height)) {
    resetAfterFailedLoad();
    return false;
  }
  BmpLoad(*this, in, header).readTablesAndRows();
  return true;
}

}  // namespace kestrio
