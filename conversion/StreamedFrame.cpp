#include "conversion/StreamedFrame.h"

#include <algorithm>
#include <cstring>

#include "bitmap/BmpRowReader.h"

namespace kestrio {

BmpFault writeFrameChunkFromBmp(AviOutput& out, const std::string& path, const AviStreamParams& p) {
  const std::uint64_t rowBytes = computeFrameRowBytes(p.frameWidth);
  if (rowBytes > out.capacity()) {  // rows too wide to claim whole go through the image
    BitmapImage image;
    BmpFault fault = BmpFault::none;
    image.readBmp(path.c_str(), &fault);
    if (fault == BmpFault::none) writeFrameChunk(out, image, p);
    return fault;
  }
  BmpRowReader reader(path.c_str());
  if (reader.opening() != BmpRowReader::Opening::accepted) {
    if (reader.fault() != BmpFault::none) return reader.fault();
    writeFrameChunk(out, BitmapImage{}, p);  // a failed load leaves one white pixel
    return BmpFault::none;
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
  return reader.fault();
}

}  // namespace kestrio
