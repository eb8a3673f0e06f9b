#include "tests/support/FrameChunkOfImage.h"

#include <algorithm>
#include <cstring>

namespace kestrio {

void writeFrameChunk(AviOutput& out, const BitmapImage& image, const AviStreamParams& p) {
  writeFrameChunkHeader(out, p);
  const std::uint64_t rowBytes = computeFrameRowBytes(p.frameWidth);
  const std::int32_t coveredRows = std::min(image.getHeight(), p.frameHeight);
  const std::int32_t coveredColumns = std::min(image.getWidth(), p.frameWidth);
  // Pixels go out in pieces that fit the output's buffer, however wide a row.
  const std::size_t piecePixels = out.capacity() / 3;

  for (std::int32_t stored = 0; stored < coveredRows; ++stored) {
    const BgraPixel* pixel = image.storedRow(stored).data();
    for (std::int32_t done = 0; done < coveredColumns;) {
      const auto count = static_cast<std::int32_t>(
          std::min<std::size_t>(piecePixels, static_cast<std::size_t>(coveredColumns - done)));
      std::uint8_t* bytes = out.claim(3 * static_cast<std::size_t>(count)).data();
      // Blue, green, red lead each pixel: four bytes go out and the next
      // pixel overwrites the fourth, which leaves the last one to three.
      for (std::int32_t i = 0; i + 1 < count; ++i, ++pixel, bytes += 3) std::memcpy(bytes, pixel, 4);
      std::memcpy(bytes, pixel, 3);
      ++pixel;
      done += count;
    }
    out.writeZeros(static_cast<std::size_t>(rowBytes - 3 * static_cast<std::uint64_t>(coveredColumns)));
  }
  out.writeZeros(static_cast<std::size_t>(rowBytes * static_cast<std::uint64_t>(p.frameHeight - coveredRows)));
}

}  // namespace kestrio
