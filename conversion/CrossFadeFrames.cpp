#include "conversion/CrossFadeFrames.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "bitmap/BmpRowReader.h"

namespace kestrio {
namespace {

constexpr std::uint8_t kWhite[3] = {255, 255, 255};

// Zeros from `from` to the end of a frame row: uncovered columns and padding.
void clearRowFrom(std::uint8_t* row, std::size_t from, std::size_t rowBytes) {
  std::memset(row + from, 0, rowBytes - from);
}

}  // namespace

// An image's stored rows, bottom row first, read from its BMP file;
class CrossFadeFrames::FileRows {
 public:
  explicit FileRows(BmpRowReader reader) : reader_(std::move(reader)) {}
  bool readable() const { return reader_.accepted(); }
  std::int32_t width() const { return reader_.width(); }
  std::int32_t height() const { return reader_.height(); }
  void readRowAsBgr(std::uint8_t* bgr, std::int32_t columns) {
    reader_.readRow(FrameRow{bgr, static_cast<std::uint64_t>(columns)});
  }
  void skipRow() { reader_.readRow(SkippedRow{}); }
  BmpFault fault() const { return reader_.report().fault; }
  BmpReport report() const { return reader_.report(); }

 private:
  BmpRowReader reader_;
};

// or from an image in memory.
class CrossFadeFrames::ImageRows {
 public:
  explicit ImageRows(const BitmapImage& image) : image_(image) {}
  bool readable() const { return true; }
  std::int32_t width() const { return image_.getWidth(); }
  std::int32_t height() const { return image_.getHeight(); }
  void readRowAsBgr(std::uint8_t* bgr, std::int32_t columns) {
    const std::span<const RgbaPixel> row = image_.storedRow(stored_++);
    for (std::int32_t x = 0; x < columns; ++x, bgr += 3) {
      const RgbaPixel& p = row[static_cast<std::size_t>(x)];
      bgr[0] = p.blue, bgr[1] = p.green, bgr[2] = p.red;
    }
  }
  void skipRow() { ++stored_; }
  BmpFault fault() const { return BmpFault::none; }  // the caller made it

 private:
  const BitmapImage& image_;
  std::int32_t stored_ = 0;
};

CrossFadeFrames::CrossFadeFrames(const BitmapImage& current, const BitmapImage& next, const AviStreamParams& params,
                                 FadeBuffers& buffers)
    : params_(params), buffers_(buffers), rowBytes_(static_cast<std::size_t>(computeFrameRowBytes(params.frameWidth))) {
  buffers_.currentHeld_ = {};  // what the buffers held came from files
  buffers_.nextHeld_ = {};
  ImageRows currentRows(current), nextRows(next);
  const Size currentSize = readOwnRows(currentRows, buffers_.current_);
  coveredBytes_ = rowBytes_ * static_cast<std::size_t>(coveredRows_);
  readSampledRows(nextRows, currentSize, buffers_.next_);
}

CrossFadeFrames::CrossFadeFrames(ImageEntries& entries, std::size_t held, const AviStreamParams& params,
                                 FadeBuffers& buffers)
    : params_(params), buffers_(buffers), rowBytes_(static_cast<std::size_t>(computeFrameRowBytes(params.frameWidth))) {
  takeOwnRows(entries, held);
  coveredBytes_ = rowBytes_ * static_cast<std::size_t>(coveredRows_);
}

CrossFadeFrames::CrossFadeFrames(ImageEntries& entries, std::size_t current, std::size_t next,
                                 const AviStreamParams& params, FadeBuffers& buffers)
    : params_(params), buffers_(buffers), rowBytes_(static_cast<std::size_t>(computeFrameRowBytes(params.frameWidth))) {
  const Size currentSize = takeOwnRows(entries, current);
  coveredBytes_ = rowBytes_ * static_cast<std::size_t>(coveredRows_);
  buffers_.nextHeld_ = {};  // until the rows are in
  FileRows nextRows(entries.open(next));
  const Size nextSize = readSampledRows(nextRows, currentSize, buffers_.next_);
  // Carried into the next pair, which starts with this entry, when its rows
  // are those it would read for itself.
  const bool ownLayout =
      nextSize.height == currentSize.height && std::min(nextSize.width, params_.frameWidth) == coveredColumns_;
  buffers_.nextHeld_ =
      ownLayout ? FadeBuffers::Held{true, entries.name(next), nextSize.width, nextSize.height, nextRows.report()}
                : FadeBuffers::Held{};
}

CrossFadeFrames::Size CrossFadeFrames::takeOwnRows(ImageEntries& entries, std::size_t index) {
  const std::string& entry = entries.name(index);
  if (buffers_.nextHeld_.is(entry)) {
    // The last pair's next image, already in this frame's layout.
    buffers_.current_.swap(buffers_.next_);
    std::swap(buffers_.currentHeld_, buffers_.nextHeld_);
  }
  if (buffers_.currentHeld_.is(entry)) {
    entries.note(index, buffers_.currentHeld_.report);  // the same name at another place in the list
    const Size size{buffers_.currentHeld_.width, buffers_.currentHeld_.height};
    coveredRows_ = std::min(size.height, params_.frameHeight);
    coveredColumns_ = std::min(size.width, params_.frameWidth);
    return size;
  }
  buffers_.currentHeld_ = {};  // until the rows are in
  FileRows rows(entries.open(index));
  const Size size = readOwnRows(rows, buffers_.current_);
  buffers_.currentHeld_ = {true, entry, size.width, size.height, rows.report()};
  return size;
}

// The current image's covered rows, as writeFrameChunk would write them.
template <typename Rows>
CrossFadeFrames::Size CrossFadeFrames::readOwnRows(Rows& reader, std::vector<std::uint8_t>& rows) {
  const bool readable = reader.readable();
  const Size size = readable ? Size{reader.width(), reader.height()} : Size{};  // else one white pixel
  coveredRows_ = std::min(size.height, params_.frameHeight);
  coveredColumns_ = std::min(size.width, params_.frameWidth);
  const std::size_t pixelBytes = 3 * static_cast<std::size_t>(coveredColumns_);
  rows.resize(rowBytes_ * static_cast<std::size_t>(coveredRows_));
  for (std::int32_t stored = 0; stored < coveredRows_; ++stored) {
    std::uint8_t* row = rows.data() + rowBytes_ * static_cast<std::size_t>(stored);
    if (readable) {
      reader.readRowAsBgr(row, coveredColumns_);
    } else {
      std::memcpy(row, kWhite, 3);
    }
    clearRowFrom(row, pixelBytes, rowBytes_);
  }
  noteFault(reader.fault());
  return size;
}

// For each covered row of the current image, the next image's pixels that
// crossFade pairs with it: both are placed by their top-left corners, and
// the next image's nearest edge stands in where it is smaller. Its rows are
// read bottom first like the file; those between are skipped unread.
template <typename Rows>
CrossFadeFrames::Size CrossFadeFrames::readSampledRows(Rows& reader, Size current, std::vector<std::uint8_t>& rows) {
  const bool readable = reader.readable();
  const Size size = readable ? Size{reader.width(), reader.height()} : Size{};
  const std::int32_t shown = std::min(size.width, coveredColumns_);
  const std::size_t pixelBytes = 3 * static_cast<std::size_t>(coveredColumns_);
  rows.resize(coveredBytes_);
  std::int32_t consumed = 0;  // stored rows of the next image read or skipped
  std::int32_t previous = -1;
  for (std::int32_t stored = 0; stored < coveredRows_; ++stored) {
    std::uint8_t* row = rows.data() + rowBytes_ * static_cast<std::size_t>(stored);
    const std::int32_t fromTop = std::clamp(current.height - 1 - stored, 0, size.height - 1);
    const std::int32_t wanted = size.height - 1 - fromTop;
    if (wanted == previous) {
      std::memcpy(row, row - rowBytes_, rowBytes_);
      continue;
    }
    if (readable) {
      for (; consumed < wanted; ++consumed) reader.skipRow();
      reader.readRowAsBgr(row, shown);
      ++consumed;
    } else {
      std::memcpy(row, kWhite, 3);
    }
    for (std::int32_t x = shown; x < coveredColumns_; ++x)
      std::memcpy(row + 3 * static_cast<std::size_t>(x), row + 3 * static_cast<std::size_t>(shown - 1), 3);
    clearRowFrom(row, pixelBytes, rowBytes_);
    previous = wanted;
  }
  noteFault(reader.fault());
  return size;
}

BlendKernel CrossFadeFrames::kernelOf(std::int32_t step, std::int32_t stepCount) const {
  // Small frames blend by the formula: a check or a table costs more than they do.
  if (coveredBytes_ < BlendTable::kEntries) return BlendKernel::formula;
  if (preparedKernels_ != nullptr && preparedStepCount_ == stepCount)
    return (*preparedKernels_)[static_cast<std::size_t>(step)];
  return chooseKernel(step, stepCount);
}

void CrossFadeFrames::prepareSteps(std::int32_t stepCount) {
  if (coveredBytes_ < BlendTable::kEntries) return;
  preparedKernels_ = &buffers_.kernels_.forStepCount(stepCount);
  preparedStepCount_ = stepCount;
}

void CrossFadeFrames::blendRange(std::int32_t step, std::int32_t stepCount, BlendKernel kernel,
                                 const std::uint8_t* table, std::size_t from, std::size_t count,
                                 std::uint8_t* to) const {
  if (step == 0) {  // u × 1 + v × 0 is u
    std::memcpy(to, buffers_.current_.data() + from, count);
    return;
  }
  blendWith(kernel, step, stepCount, table, buffers_.current_.data() + from, buffers_.next_.data() + from, to, count);
}

void CrossFadeFrames::blendInto(std::int32_t step, std::int32_t stepCount, std::uint8_t* to) const {
  const BlendKernel kernel = step == 0 ? BlendKernel::formula : kernelOf(step, stepCount);
  std::optional<BlendTable> table;
  if (kernel == BlendKernel::table) table.emplace(ChannelBlend(step, stepCount));
  blendRange(step, stepCount, kernel, table ? table->byPair() : nullptr, 0, coveredBytes_, to);
}

void CrossFadeFrames::writeFrame(AviOutput& out, std::int32_t step, std::int32_t stepCount) {
  prepareSteps(stepCount);
  const BlendKernel kernel = step == 0 ? BlendKernel::formula : kernelOf(step, stepCount);
  std::optional<BlendTable> table;
  if (kernel == BlendKernel::table) table.emplace(ChannelBlend(step, stepCount));
  writeFrameChunkHeader(out, params_);
  for (std::size_t done = 0; done < coveredBytes_;) {
    const std::size_t count = std::min(coveredBytes_ - done, out.capacity());
    blendRange(step, stepCount, kernel, table ? table->byPair() : nullptr, done, count, out.claim(count).data());
    done += count;
  }
  out.writeZeros(rowBytes_ * static_cast<std::size_t>(params_.frameHeight - coveredRows_));
}

void CrossFadeFrames::writeBlendedFrame(AviOutput& out, const std::uint8_t* blended) const {
  writeFrameChunkHeader(out, params_);
  out.writeLarge(blended, coveredBytes_);
  out.writeZeros(rowBytes_ * static_cast<std::size_t>(params_.frameHeight - coveredRows_));
}

}  // namespace kestrio
