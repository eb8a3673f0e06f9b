#include "cli/BmpUnpackAhead.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace kestrio::cli {
namespace {

// A picture of up to this many times the frame's pixels is held whole, and
// of this many bytes at most, which a 32-bit process can also hold.
constexpr std::uint64_t kMostPixelsPerFramePixel = 2;
constexpr std::uint64_t kMostBytes = std::uint64_t{256} << 20;

}  // namespace

// As measured: 1- and 4-bit rows unpack a whole byte of indices at a time,
// about as fast as a copy; 16-bit rows unpack a third slower into a whole
// image than into the output's buffer, which costs what the overlap saves;
// and 24-bit rows are copied as stored.
bool unpackingAheadPays(std::int32_t depth) { return depth == 8 || depth == 32; }

std::optional<photos::PhotoImage> unpackBmpAhead(BmpRowReader& reader, FrameSize frame, SpareBuffer& spare) {
  if (!reader.accepted() || !unpackingAheadPays(reader.bitDepth()) || frame.width <= 0 || frame.height <= 0) {
    return std::nullopt;
  }
  // Both sizes are positive 32-bit figures: their products fit 64 bits.
  const auto width = static_cast<std::uint64_t>(reader.width()), height = static_cast<std::uint64_t>(reader.height());
  const std::uint64_t framePixels = static_cast<std::uint64_t>(frame.width) * static_cast<std::uint64_t>(frame.height);
  const std::uint64_t rowBytes = (3 * width + 3) / 4 * 4;
  if (width * height > kMostPixelsPerFramePixel * framePixels || rowBytes * height > kMostBytes) return std::nullopt;
  photos::PhotoImage image{reader.width(), reader.height(), static_cast<std::size_t>(rowBytes), spare.take()};
  image.pixels.resize(static_cast<std::size_t>(rowBytes * height));
  const std::size_t pixelBytes = static_cast<std::size_t>(3 * width), padding = image.rowBytes - pixelBytes;
  for (std::uint8_t* row = image.pixels.data(); row != image.pixels.data() + image.pixels.size();
       row += image.rowBytes) {
    reader.readRow(FrameRow{row, width});
    std::memset(row + pixelBytes, 0, padding);  // a reused buffer holds whatever was there
  }
  if (reader.report().fault != BmpFault::none) return std::nullopt;
  return image;
}

}  // namespace kestrio::cli
