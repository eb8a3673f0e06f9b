#include "conversion/RowSource.h"

#include <cstring>

namespace kestrio {
namespace {

// The output adaptor: frame row pieces decoded straight into the output's
// buffer.
class OutputPieces final : public FrameRowPieces {
 public:
  explicit OutputPieces(platform::BufferedOutput& out) : out_(out) {}
  std::size_t capacity() const override { return out_.capacity(); }
  std::span<std::uint8_t> claim(std::size_t count) override { return out_.claim(count); }

 private:
  platform::BufferedOutput& out_;
};

}  // namespace

FrameSize BmpEntryRows::size() const {
  return reader_.accepted() ? FrameSize{reader_.width(), reader_.height()} : FrameSize{};
}

void BmpEntryRows::readRow(std::uint8_t* bgr, std::int32_t columns) {
  if (!reader_.accepted()) {
    std::memcpy(bgr, kWhitePixelBgr, 3 * static_cast<std::size_t>(columns));
    return;
  }
  reader_.readRow(FrameRow{bgr, static_cast<std::uint64_t>(columns)});
}

void BmpEntryRows::writeRow(platform::BufferedOutput& out, std::int32_t columns) {
  if (!reader_.accepted()) {
    out.write(kWhitePixelBgr, 3 * static_cast<std::size_t>(columns));
    return;
  }
  OutputPieces pieces(out);
  reader_.readRow(PiecedFrameRow{pieces, static_cast<std::uint64_t>(columns)});
}

void BmpEntryRows::skipRow() {
  if (reader_.accepted()) reader_.readRow(SkippedRow{});
}

const std::uint8_t* MadeImageRows::storedRow() const {
  return image_.bgr.data() + 3 * static_cast<std::size_t>(image_.size.width) * static_cast<std::size_t>(stored_);
}

void MadeImageRows::readRow(std::uint8_t* bgr, std::int32_t columns) {
  std::memcpy(bgr, storedRow(), 3 * static_cast<std::size_t>(columns));
  ++stored_;
}

const std::uint8_t* MadeImageRows::takeFrameRows(FrameSize frame, std::size_t rowBytes) {
  if (stored_ != 0 || image_.size != frame || 3 * static_cast<std::size_t>(frame.width) != rowBytes) return nullptr;
  stored_ = frame.height;
  return image_.bgr.data();
}

void MadeImageRows::writeRow(platform::BufferedOutput& out, std::int32_t columns) {
  out.write(storedRow(), 3 * static_cast<std::size_t>(columns));
  ++stored_;
}

}  // namespace kestrio
