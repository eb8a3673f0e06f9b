#include "bitmap/BmpRowReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#include "bitmap/BmpFormat.h"

namespace kestrio {
namespace {

// Pixels of a frame row handed to an output at a time: a multiple of 96, so
// a piece is a whole number of 12-byte steps at every depth.
std::uint64_t piecePixels(const FrameRowPieces& pieces) {
  return std::max<std::uint64_t>(pieces.capacity() / 3 / 96, 1) * 96;
}

void writeWhite(FrameRowPieces& pieces, std::uint64_t bytes) {
  while (bytes > 0) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, pieces.capacity()));
    std::memset(pieces.claim(piece).data(), 255, piece);
    bytes -= piece;
  }
}

}  // namespace

BmpRowReader::BmpRowReader(const char* path) : BmpRowReader(openBmpFile(path)) {}

BmpRowReader::BmpRowReader(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {
  if (!source_->opened()) {
    report_.openError = source_->openError();
    return;
  }
  in_.emplace(*source_);
  const BmpHeaderReading reading = readBmpHeader(*in_);
  report_.header = reading.header;
  report_.verdict = judgeBmp(reading);
  if (report_.verdict == BmpVerdict::accepted) readTables();
}

BmpReport BmpRowReader::report() const {
  BmpReport report = report_;
  report.fault = source_->fault();
  return report;
}

void BmpRowReader::readTables() {
  const BmpHeader& h = report_.header;
  ColourMasks masks;
  std::int64_t gap = h.offBits - bmp::kHeadersEnd;
  if (bmp::hasPaletteDepth(h.bitCount)) {
    gap = readPalette();
  } else if (h.bitCount == 16 && h.compression == bmp::kBitFields) {
    masks = readMasks();
    gap -= 12;
  }
  in_->skipUnlessAtEnd(static_cast<std::uint64_t>(std::max<std::int64_t>(gap, 0)));

  unpacker_.emplace(h.bitCount, palette_, masks);
  dataBytes_ = (static_cast<std::uint64_t>(h.width) * h.bitCount + 7) / 8;
  paddingBytes_ = static_cast<std::size_t>((4 - dataBytes_ % 4) % 4);
  piece_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(dataBytes_, kPieceBytes)));
}

// Reads the file's colour table and returns the gap that follows the full
// table of the depth, whatever count the file gave.
std::int64_t BmpRowReader::readPalette() {
  const BmpHeader& h = report_.header;
  std::int64_t tablesStart = bmp::kHeadersEnd;
  // Editors write 108- and 124-byte info headers before the palette.
  const std::int64_t infoEnd = 14 + std::int64_t{h.infoSize};
  if (h.infoSize > 40 && infoEnd <= h.offBits) {
    in_->skipUnlessAtEnd(h.infoSize - 40);
    tablesStart = infoEnd;
  }
  const std::int64_t fullTable = std::int64_t{1} << h.bitCount;
  const std::int64_t count = std::clamp<std::int64_t>((h.offBits - tablesStart) / 4, 0, fullTable);
  // Entries that the file ends before stay black.
  palette_.assign(static_cast<std::size_t>(count), PaletteEntry{});
  if (count > 0) in_->readUnlessAtEnd(palette_.data(), palette_.size() * sizeof(PaletteEntry));
  return h.offBits - tablesStart - 4 * fullTable;
}

ColourMasks BmpRowReader::readMasks() {
  ColourMasks masks;
  for (std::uint16_t* mask : {&masks.red, &masks.green, &masks.blue}) {
    // Only the low 16 bits count; bytes that do not arrive keep the start value.
    std::array<std::uint8_t, 4> bytes{static_cast<std::uint8_t>(*mask), static_cast<std::uint8_t>(*mask >> 8), 0, 0};
    in_->readUnlessAtEnd(bytes.data(), bytes.size());
    *mask = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
  }
  return masks;
}

template <typename Sink>
void BmpRowReader::decodeRow(Sink sink) {
  constexpr bool toOutput = std::is_same_v<Sink, PiecedFrameRow>;
  constexpr bool skipped = std::is_same_v<Sink, SkippedRow>;
  const std::int32_t depth = report_.header.bitCount;
  // After the end, 24- and 32-bit rows are white; lower depths still
  // repeat the last byte or word, which a skipped row leaves alone.
  if (in_->atEnd() && (depth >= 24 || skipped)) {
    if constexpr (std::is_same_v<Sink, FrameRow>) {
      if (sink.columns > 0) std::memset(sink.bytes, 255, 3 * sink.columns);
    }
    if constexpr (toOutput) writeWhite(sink.pieces, 3 * sink.columns);
    return;
  }
  std::uint64_t pieceBytes = kPieceBytes;
  if constexpr (toOutput) pieceBytes = std::min<std::uint64_t>(pieceBytes, piecePixels(sink.pieces) * depth / 8);
  const auto width = static_cast<std::uint64_t>(report_.header.width);
  for (std::uint64_t start = 0; start < dataBytes_; start += pieceBytes) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(dataBytes_ - start, pieceBytes));
    if constexpr (skipped) {
      const std::size_t arrived = in_->readUnlessAtEnd(piece_.data(), count) ? in_->lastCount() : 0;
      unpacker_->skip(piece_.data(), arrived);
    } else {
      BgrWindow window{nullptr, 0, 0};
      const std::uint64_t first = start * 8 / static_cast<std::uint64_t>(depth);
      window.first = first;
      window.end = std::max(first, std::min(sink.columns, first + count * 8 / static_cast<std::uint64_t>(depth)));
      if constexpr (toOutput) {
        window.bytes = sink.pieces.claim(static_cast<std::size_t>(3 * (window.end - first))).data();
      } else {
        window.bytes = first < sink.columns ? sink.bytes + 3 * first : sink.bytes;
      }
      // A 24-bit row as wide as the frame already is the frame's row.
      std::uint8_t* direct = depth == 24 && sink.columns == width ? window.bytes : nullptr;
      std::uint8_t* destination = direct != nullptr ? direct : piece_.data();
      const std::size_t arrived = in_->readUnlessAtEnd(destination, count) ? in_->lastCount() : 0;
      if (direct != nullptr) {
        std::memset(direct + arrived, 255, count - arrived);  // white where nothing arrived
      } else {
        unpacker_->unpack(destination, arrived, count, start, window);
      }
    }
  }
  std::array<std::uint8_t, 3> padding;
  in_->readUnlessAtEnd(padding.data(), paddingBytes_);
}

void BmpRowReader::readRow(FrameRow row) { decodeRow(row); }
void BmpRowReader::readRow(PiecedFrameRow row) { decodeRow(row); }
void BmpRowReader::readRow(SkippedRow row) { decodeRow(row); }

}  // namespace kestrio
