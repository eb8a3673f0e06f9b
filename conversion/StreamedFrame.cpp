#include "conversion/StreamedFrame.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bitmap/BmpRowReader.h"

namespace kestrio {

BmpFault writeFrameChunkFromBmp(AviOutput& out, const std::string& path, const AviStreamParams& p) {
  const auto rowBytes = static_cast<std::size_t>(computeFrameRowBytes(p.frameWidth));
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
  // Rows too wide to claim from the output whole are made in a row of their own.
  const bool claimed = rowBytes <= out.capacity();
  std::vector<std::uint8_t> wideRow(claimed ? 0 : rowBytes);
  for (std::int32_t stored = 0; stored < coveredRows; ++stored) {
    std::uint8_t* row = claimed ? out.claim(rowBytes).data() : wideRow.data();
    reader.readRowAsBgr(row, coveredColumns);
    std::memset(row + pixelBytes, 0, rowBytes - pixelBytes);
    if (!claimed) out.write(row, rowBytes);
  }
  out.writeZeros(rowBytes * static_cast<std::size_t>(p.frameHeight - coveredRows));
  return reader.fault();
}

}  // namespace kestrio
