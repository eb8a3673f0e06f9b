#pragma once

#include <cstdint>
#include <iterator>
#include <vector>

#include "bitmap/BmpFault.h"
#include "bitmap/BmpRowReader.h"
#include "bitmap/FrameSize.h"
#include "platform/BufferedOutput.h"

namespace kestrio {

// The frame rows of one image: its size, and its stored rows, bottom row
// first, each handed out in frame layout, as the blue, green, red bytes of
// as many of its first pixels as the frame shows. Every frame the
// conversion writes is made of rows from here, whatever made the image.
class RowSource {
 public:
  virtual ~RowSource() = default;

  virtual FrameSize size() const = 0;
  // The next stored row's first `columns` pixels (at most its width).
  virtual void readRow(std::uint8_t* bgr, std::int32_t columns) = 0;
  // The same bytes straight to the output, without holding the row.
  virtual void writeRow(platform::BufferedOutput& out, std::int32_t columns) = 0;
  virtual void skipRow() = 0;
  // Set when the system failed a read the image was made from: its rows
  // are then not the image's, and no frame may pass them off as it.
  virtual BmpFault fault() const = 0;
  // Every row at once, where the image is in memory already laid out as a
  // frame of `frame` size with rows of `rowBytes` and none is taken yet:
  // they count as taken. Null otherwise, and the rows are asked for one by one.
  virtual const std::uint8_t* takeFrameRows(FrameSize /*frame*/, std::size_t /*rowBytes*/) { return nullptr; }
};

// The white pixel that an entry the reader refuses becomes, as a load
// that fails leaves it.
inline constexpr std::uint8_t kWhitePixelBgr[3] = {255, 255, 255};

// The rows of a BMP entry, decoded through the gate as they are asked for.
class BmpEntryRows final : public RowSource {
 public:
  explicit BmpEntryRows(BmpRowReader reader) : reader_(std::move(reader)) {}

  FrameSize size() const override;
  void readRow(std::uint8_t* bgr, std::int32_t columns) override;
  void writeRow(platform::BufferedOutput& out, std::int32_t columns) override;
  void skipRow() override;
  BmpFault fault() const override { return reader_.report().fault; }

 private:
  BmpRowReader reader_;
};

// An image the caller made (fitted to the frame, say): blue, green, red
// bytes, bottom row first, rows unpadded.
struct MadeImage {
  FrameSize size;
  std::vector<std::uint8_t> bgr{std::begin(kWhitePixelBgr), std::end(kWhitePixelBgr)};
  BmpFault fault = BmpFault::none;  // the system failed a read it was made from
};

class MadeImageRows final : public RowSource {
 public:
  explicit MadeImageRows(MadeImage image) : image_(std::move(image)) {}

  FrameSize size() const override { return image_.size; }
  void readRow(std::uint8_t* bgr, std::int32_t columns) override;
  void writeRow(platform::BufferedOutput& out, std::int32_t columns) override;
  void skipRow() override { ++stored_; }
  BmpFault fault() const override { return image_.fault; }
  const std::uint8_t* takeFrameRows(FrameSize frame, std::size_t rowBytes) override;
  // The image back, its memory kept for the next one.
  MadeImage take() && { return std::move(image_); }

 private:
  const std::uint8_t* storedRow() const;

  MadeImage image_;
  std::int32_t stored_ = 0;
};

}  // namespace kestrio
