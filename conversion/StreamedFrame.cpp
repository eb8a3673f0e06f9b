#include "conversion/StreamedFrame.h"

#include <algorithm>

namespace kestrio {

BmpFault writeFrameChunkFromRows(AviOutput& out, RowSource& rows, const AviStreamParams& p) {
  if (rows.fault() != BmpFault::none) return rows.fault();
  const auto rowBytes = static_cast<std::size_t>(computeFrameRowBytes(p.frameWidth));
  writeFrameChunkHeader(out, p);
  // Already the frame's bytes: one block, most of it straight from them.
  if (const std::uint8_t* frame = rows.takeFrameRows({p.frameWidth, p.frameHeight}, rowBytes)) {
    out.write(frame, rowBytes * static_cast<std::size_t>(p.frameHeight));
    return rows.fault();
  }
  const FrameSize size = rows.size();
  const std::int32_t coveredRows = std::min(size.height, p.frameHeight);
  const std::int32_t coveredColumns = std::min(size.width, p.frameWidth);
  const std::size_t pixelBytes = 3 * static_cast<std::size_t>(coveredColumns);
  for (std::int32_t stored = 0; stored < coveredRows; ++stored) {
    rows.writeRow(out, coveredColumns);
    out.writeZeros(rowBytes - pixelBytes);
  }
  out.writeZeros(rowBytes * static_cast<std::size_t>(p.frameHeight - coveredRows));
  return rows.fault();
}

}  // namespace kestrio
