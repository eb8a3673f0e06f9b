#include "conversion/StreamedFrame.h"

#include <algorithm>
#include <cstring>

#include "bitmap/BmpRowReader.h"

namespace kestrio {

void writeFrameChunkFromBmp(AviOutput& out, const std::string& path, const AviStreamParams& p) {
  const std::uint64_t rowBytes = computeFrameRowBytes(p.frameWidth);
  if (rowBytes > out.capacity()) {  // rows too wide to claim whole go through the image
    BitmapImage image;
    image.readBmp(path.c_str());
    writeFrameChunk(out, image, p);
    return;
  }
  BmpRowReader reader(path.c_str());
  if (reader.opening() != BmpRowReader::Opening::accepted) {
    writeFrameChunk(out, BitmapImage{}, p);  // a failed load leaves one white pixel
    return;
  }
  writeFrameChunkHeader(out, p);
  const std::int32_t coveredRows = std::min(reader.height(), p.frameHeight);
  const std::int32_t coveredColumns = std::min(reader.width(), p.frameWidth);
  const std::size_t pixelBytes = 3 * static_cast<std::size_t>(coveredColumns);
  for (std::int32_t stored = 0; stored < coveredRows; ++stored) {
    std::uint8_t* row = out.claim(static_cast<std::size_t>(rowBytes)).data();
    reader.readRowAsBgr(row, coveredColumns);
    std::memset(row + pixelBytes, 0, static_cast<std::size_t>(rowBytes) - pixelBytes);
  }
  out.writeZeros(static_cast<std::size_t>(rowBytes * static_cast<std::uint64_t>(p.frameHeight - coveredRows)));
}

}  // namespace kestrio
