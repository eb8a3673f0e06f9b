#include "bitmap/BmpRowReader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "bitmap/BitmapImage.h"

namespace kestrio {
namespace {

constexpr std::size_t kReadBufferBytes = std::size_t{1} << 18;

}  // namespace

BmpRowReader::BmpRowReader(const char* path) : file_(platform::openByNarrowPath(path, "rb")) {
  if (!file_) {
    openFault_ = faultOfError(errno);
    return;
  }
  // Rows are read a few kilobytes at a time: a larger buffer saves a system
  // call for nearly every row.
  readBuffer_.resize(kReadBufferBytes);
  std::setvbuf(file_.get(), readBuffer_.data(), _IOFBF, readBuffer_.size());
  in_.emplace(file_.get());
  const BmpHeaderReading reading = readBmpHeader(*in_);
  header_ = reading.header;
  headerComplete_ = reading.verdict != BmpHeaderVerdict::truncated && reading.verdict != BmpHeaderVerdict::notBmp;
  const bool withinCap = std::int64_t{header_.width} * header_.height <= BitmapImage::kMaxPixels;
  if (reading.verdict == BmpHeaderVerdict::notBmp) {
    opening_ = Opening::notBmp;
  } else if (reading.verdict != BmpHeaderVerdict::accepted || !withinCap) {
    opening_ = Opening::refused;
  } else {
    opening_ = Opening::accepted;
    readTables();
  }
  if (opening_ != Opening::accepted) file_.reset();
}

BmpFault BmpRowReader::fault() const {
  if (openFault_ != BmpFault::none || !in_) return openFault_;
  return in_->fault();
}

void BmpRowReader::readTables() {
  ColourMasks masks;
  std::int64_t gap = header_.offBits - kHeadersEnd;
  if (BitmapImage::hasPaletteDepth(header_.bitCount)) {
    gap = readPalette();
  } else if (header_.bitCount == 16 && header_.compression == kBitFields) {
    masks = readMasks();
    gap -= 12;
  }
  in_->skipUnlessAtEnd(static_cast<std::uint64_t>(std::max<std::int64_t>(gap, 0)));

  unpacker_.emplace(header_.bitCount, palette_, masks);
  dataBytes_ = (static_cast<std::uint64_t>(header_.width) * header_.bitCount + 7) / 8;
  paddingBytes_ = static_cast<std::size_t>((4 - dataBytes_ % 4) % 4);
  piece_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(dataBytes_, kPieceBytes)));
}

// Reads the file's colour table and returns the gap that follows the full
// table of the depth, whatever count the file gave.
std::int64_t BmpRowReader::readPalette() {
  std::int64_t tablesStart = kHeadersEnd;
  // Editors write 108- and 124-byte info headers before the palette.
  const std::int64_t infoEnd = 14 + std::int64_t{header_.infoSize};
  if (header_.infoSize > 40 && infoEnd <= header_.offBits) {
    in_->skipUnlessAtEnd(header_.infoSize - 40);
    tablesStart = infoEnd;
  }
  const std::int64_t fullTable = std::int64_t{1} << header_.bitCount;
  const std::int64_t count = std::clamp<std::int64_t>((header_.offBits - tablesStart) / 4, 0, fullTable);
  // Entries that the file ends before stay black.
  palette_.assign(static_cast<std::size_t>(count), kBlackPixel);
  if (count > 0) in_->readUnlessAtEnd(palette_.data(), palette_.size() * sizeof(RgbaPixel));
  return header_.offBits - tablesStart - 4 * fullTable;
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

void BmpRowReader::readRow(std::span<RgbaPixel> row) {
  const bool direct = header_.bitCount == 32;  // file bytes are the pixel bytes
  // After the end, 24- and 32-bit rows keep what they hold; lower depths
  // still repeat the last byte or word.
  if (in_->atEnd() && header_.bitCount >= 24) return;
  for (std::uint64_t start = 0; start < dataBytes_; start += kPieceBytes) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(dataBytes_ - start, kPieceBytes));
    std::uint8_t* destination = direct ? reinterpret_cast<std::uint8_t*>(row.data()) + start : piece_.data();
    const std::size_t arrived = in_->readUnlessAtEnd(destination, count) ? in_->lastCount() : 0;
    unpacker_->unpack(destination, arrived, count, start, row);
  }
  std::array<std::uint8_t, 3> padding;
  in_->readUnlessAtEnd(padding.data(), paddingBytes_);
}

void BmpRowReader::readRowAsBgr(std::uint8_t* bgr, std::int32_t columns) {
  const auto covered = static_cast<std::size_t>(columns);
  // A 24-bit row as wide as the frame already is the frame's row.
  if (header_.bitCount == 24 && covered == static_cast<std::size_t>(header_.width)) {
    const std::size_t arrived = in_->readUnlessAtEnd(bgr, 3 * covered) ? in_->lastCount() : 0;
    std::memset(bgr + arrived, 255, 3 * covered - arrived);  // white where nothing arrived
    std::array<std::uint8_t, 3> padding;
    in_->readUnlessAtEnd(padding.data(), paddingBytes_);
    return;
  }
  if (in_->atEnd() && header_.bitCount >= 24) {
    std::memset(bgr, 255, 3 * covered);
    return;
  }
  for (std::uint64_t start = 0; start < dataBytes_; start += kPieceBytes) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(dataBytes_ - start, kPieceBytes));
    const std::size_t arrived = in_->readUnlessAtEnd(piece_.data(), count) ? in_->lastCount() : 0;
    unpacker_->unpackBgr(piece_.data(), arrived, count, start, bgr, covered);
  }
  std::array<std::uint8_t, 3> padding;
  in_->readUnlessAtEnd(padding.data(), paddingBytes_);
}

void BmpRowReader::skipRow() {
  if (in_->atEnd()) return;  // every row from here on is alike
  for (std::uint64_t start = 0; start < dataBytes_; start += kPieceBytes) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(dataBytes_ - start, kPieceBytes));
    const std::size_t arrived = in_->readUnlessAtEnd(piece_.data(), count) ? in_->lastCount() : 0;
    unpacker_->skip(piece_.data(), arrived);
  }
  std::array<std::uint8_t, 3> padding;
  in_->readUnlessAtEnd(padding.data(), paddingBytes_);
}

}  // namespace kestrio
