#include "conversion/CrossFadeFrames.h"

#include <algorithm>
#include <cstring>

namespace kestrio {
namespace {

// Zeros from `from` to the end of a frame row: uncovered columns and padding.
void clearRowFrom(std::uint8_t* row, std::size_t from, std::size_t rowBytes) {
  std::memset(row + from, 0, rowBytes - from);
}

}  // namespace

CrossFadeFrames::CrossFadeFrames(ImageEntries& entries, std::size_t held, const AviStreamParams& params,
                                 FadeBuffers& buffers)
    : params_(params), buffers_(buffers), rowBytes_(static_cast<std::size_t>(computeFrameRowBytes(params.frameWidth))) {
  takeOwnRows(entries, held);
  coveredBytes_ = rowBytes_ * static_cast<std::size_t>(coveredRows_);
}

CrossFadeFrames::CrossFadeFrames(ImageEntries& entries, std::size_t current, std::size_t next,
                                 const AviStreamParams& params, FadeBuffers& buffers, NextRows when)
    : params_(params),
      buffers_(buffers),
      next_(next),
      rowBytes_(static_cast<std::size_t>(computeFrameRowBytes(params.frameWidth))) {
  currentSize_ = takeOwnRows(entries, current);
  coveredBytes_ = rowBytes_ * static_cast<std::size_t>(coveredRows_);
  buffers_.nextHeld_ = {};  // until the rows are in
  if (when == NextRows::now) readNext(entries);
}

void CrossFadeFrames::readNext(ImageEntries& entries) {
  const EntryRows nextRows = entries.rows(next_, FrameSize{params_.frameWidth, params_.frameHeight});
  const FrameSize nextSize = readSampledRows(*nextRows.rows, currentSize_, buffers_.next_);
  // Carried into the next pair, which starts with this entry, when its rows
  // are those it would read for itself.
  const bool ownLayout =
      nextSize.height == currentSize_.height && std::min(nextSize.width, params_.frameWidth) == coveredColumns_;
  buffers_.nextHeld_ =
      ownLayout ? FadeBuffers::Held{true, entries.name(next_), nextSize, nextRows.report} : FadeBuffers::Held{};
  nextRowsIn_ = true;
}

FrameSize CrossFadeFrames::takeOwnRows(ImageEntries& entries, std::size_t index) {
  const std::string& entry = entries.name(index);
  if (buffers_.nextHeld_.is(entry)) {
    // The last pair's next image, already in this frame's layout.
    buffers_.current_.swap(buffers_.next_);
    std::swap(buffers_.currentHeld_, buffers_.nextHeld_);
  }
  if (buffers_.currentHeld_.is(entry)) {
    entries.note(index, buffers_.currentHeld_.report);  // the same name at another place in the list
    const FrameSize size = buffers_.currentHeld_.size;
    coveredRows_ = std::min(size.height, params_.frameHeight);
    coveredColumns_ = std::min(size.width, params_.frameWidth);
    return size;
  }
  buffers_.currentHeld_ = {};  // until the rows are in
  const EntryRows rows = entries.rows(index, FrameSize{params_.frameWidth, params_.frameHeight});
  const FrameSize size = readOwnRows(*rows.rows, buffers_.current_);
  buffers_.currentHeld_ = {true, entry, size, rows.report};
  return size;
}

// The current image's covered rows, as its frame chunk holds them.
FrameSize CrossFadeFrames::readOwnRows(RowSource& rows, std::vector<std::uint8_t>& buffer) {
  const FrameSize size = rows.size();
  coveredRows_ = std::min(size.height, params_.frameHeight);
  coveredColumns_ = std::min(size.width, params_.frameWidth);
  const std::size_t pixelBytes = 3 * static_cast<std::size_t>(coveredColumns_);
  buffer.resize(rowBytes_ * static_cast<std::size_t>(coveredRows_));
  for (std::int32_t stored = 0; stored < coveredRows_; ++stored) {
    std::uint8_t* row = buffer.data() + rowBytes_ * static_cast<std::size_t>(stored);
    rows.readRow(row, coveredColumns_);
    clearRowFrom(row, pixelBytes, rowBytes_);
  }
  noteFault(rows.fault());
  return size;
}

// For each covered row of the current image, the next image's pixels that
// crossFade pairs with it: both are placed by their top-left corners, and
// the next image's nearest edge stands in where it is smaller. Its rows are
// read bottom first like the file; those between are skipped unread.
FrameSize CrossFadeFrames::readSampledRows(RowSource& rows, FrameSize current, std::vector<std::uint8_t>& buffer) {
  const FrameSize size = rows.size();
  const std::int32_t shown = std::min(size.width, coveredColumns_);
  const std::size_t pixelBytes = 3 * static_cast<std::size_t>(coveredColumns_);
  buffer.resize(coveredBytes_);
  std::int32_t consumed = 0;  // stored rows of the next image read or skipped
  std::int32_t previous = -1;
  for (std::int32_t stored = 0; stored < coveredRows_; ++stored) {
    std::uint8_t* row = buffer.data() + rowBytes_ * static_cast<std::size_t>(stored);
    const std::int32_t fromTop = std::clamp(current.height - 1 - stored, 0, size.height - 1);
    const std::int32_t wanted = size.height - 1 - fromTop;
    if (wanted == previous) {
      std::memcpy(row, row - rowBytes_, rowBytes_);
      continue;
    }
    for (; consumed < wanted; ++consumed) rows.skipRow();
    rows.readRow(row, shown);
    ++consumed;
    for (std::int32_t x = shown; x < coveredColumns_; ++x)
      std::memcpy(row + 3 * static_cast<std::size_t>(x), row + 3 * static_cast<std::size_t>(shown - 1), 3);
    clearRowFrom(row, pixelBytes, rowBytes_);
    previous = wanted;
  }
  noteFault(rows.fault());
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

void CrossFadeFrames::blendInto(std::int32_t step, std::int32_t stepCount, std::size_t from, std::size_t count,
                                std::uint8_t* to, StepTable& table) const {
  const BlendKernel kernel = step == 0 ? BlendKernel::formula : kernelOf(step, stepCount);
  blendRange(step, stepCount, kernel, kernel == BlendKernel::table ? table.of(step, stepCount) : nullptr, from, count,
             to);
}

void CrossFadeFrames::writeFrame(AviOutput& out, std::int32_t step, std::int32_t stepCount) {
  prepareSteps(stepCount);
  StepTable table;
  writeFrameChunkHeader(out, params_);
  for (std::size_t done = 0; done < coveredBytes_;) {
    const std::size_t count = std::min(coveredBytes_ - done, out.capacity());
    blendInto(step, stepCount, done, count, out.claim(count).data(), table);
    done += count;
  }
  out.writeZeros(rowBytes_ * static_cast<std::size_t>(params_.frameHeight - coveredRows_));
}

}  // namespace kestrio
