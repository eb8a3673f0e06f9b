#include "conversion/StreamedFrame.h"

#include <algorithm>

namespace kestrio {
namespace {

// Frame row pieces straight into the output's buffer.
class OutputPieces final : public FrameRowPieces {
 public:
  explicit OutputPieces(AviOutput& out) : out_(out) {}
  std::size_t capacity() const override { return out_.capacity(); }
  std::span<std::uint8_t> claim(std::size_t count) override { return out_.claim(count); }

 private:
  AviOutput& out_;
};

}  // namespace

BmpFault writeFrameChunkFromBmp(AviOutput& out, BmpRowReader& reader, const AviStreamParams& p) {
  if (!reader.accepted()) {
    const BmpFault fault = reader.report().fault;
    if (fault != BmpFault::none) return fault;
    writeFrameChunk(out, BitmapImage{}, p);  // a failed load leaves one white pixel
    return BmpFault::none;
  }
  const auto rowBytes = static_cast<std::size_t>(computeFrameRowBytes(p.frameWidth));
  writeFrameChunkHeader(out, p);
  const std::int32_t coveredRows = std::min(reader.height(), p.frameHeight);
  const std::int32_t coveredColumns = std::min(reader.width(), p.frameWidth);
  const std::size_t pixelBytes = 3 * static_cast<std::size_t>(coveredColumns);
  OutputPieces pieces(out);
  for (std::int32_t stored = 0; stored < coveredRows; ++stored) {
    reader.readRow(PiecedFrameRow{pieces, static_cast<std::uint64_t>(coveredColumns)});
    out.writeZeros(rowBytes - pixelBytes);
  }
  out.writeZeros(rowBytes * static_cast<std::size_t>(p.frameHeight - coveredRows));
  return reader.report().fault;
}

}  // namespace kestrio
