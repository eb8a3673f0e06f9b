#include "conversion/MovingFrames.h"

#include <algorithm>
#include <utility>

#include "conversion/ChannelBlend.h"

namespace kestrio {
namespace {

std::size_t bytesOf(FrameSize size) {
  return 3 * static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
}

// A picture smaller than the frame set at its bottom-left corner on black,
// as a frame shows it, so that two pictures blend byte for byte.
void placeOnFrame(MadeImage& image, FrameSize frame) {
  if (image.size == frame) return;
  std::vector<std::uint8_t> placed(bytesOf(frame));
  const auto columns = static_cast<std::size_t>(std::min(image.size.width, frame.width));
  const std::int32_t rows = std::min(image.size.height, frame.height);
  for (std::int32_t row = 0; row < rows; ++row) {
    std::copy_n(image.bgr.data() + 3 * static_cast<std::size_t>(image.size.width) * static_cast<std::size_t>(row),
                3 * columns, placed.data() + 3 * static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(row));
  }
  image.bgr = std::move(placed);
  image.size = frame;
}

}  // namespace

MovingFrames::MovingFrames(ImageEntries& entries, const FramePlan& plan, ViewMaker maker, FrameSize frame)
    : entries_(entries),
      maker_(std::move(maker)),
      frame_(frame),
      onScreen_(entries.count(), 0),
      shown_(entries.count(), 0) {
  for (const FrameRun& run : plan.runs()) {
    onScreen_[run.image] += run.frames;
    if (run.fades()) onScreen_[run.image + 1] += run.frames;
  }
}

MovingView& MovingFrames::viewOf(std::size_t entry) {
  for (const Shown& shown : views_) {
    if (shown.entry == entry) return *shown.view;
  }
  // Runs go forward: an image before this one is never shown again.
  std::erase_if(views_, [entry](const Shown& shown) { return shown.entry + 1 < entry; });
  BmpRowReader reader = entries_.open(entry);
  views_.push_back({entry, maker_(reader, entry, frame_)});
  return *views_.back().view;
}

void MovingFrames::render(std::size_t entry, std::int32_t position, MadeImage& into) {
  MovingView& view = viewOf(entry);
  if (fault_ == BmpFault::none) fault_ = view.fault();
  view.render(position, onScreen_[entry], into);
}

RowSource& MovingFrames::frameRows(const FrameRun& run, std::int32_t i) {
  if (rows_) blended_ = std::move(*rows_).take();
  rows_.reset();
  const std::int32_t step = run.firstStep + i;
  if (!run.fades() || step == 0) {
    render(run.image, shown_[run.image] + i, blended_);
    return rows_.emplace(std::move(blended_));
  }
  render(run.image, shown_[run.image] + i, current_);
  render(run.image + 1, shown_[run.image + 1] + i, next_);
  placeOnFrame(current_, frame_);
  placeOnFrame(next_, frame_);
  blended_.size = frame_;
  blended_.bgr.resize(bytesOf(frame_));
  const BlendKernel kernel = kernels_.forStepCount(run.stepCount)[static_cast<std::size_t>(step)];
  StepTable table;
  blendWith(kernel, step, run.stepCount, kernel == BlendKernel::table ? table.of(step, run.stepCount) : nullptr,
            current_.bgr.data(), next_.bgr.data(), blended_.bgr.data(), blended_.bgr.size());
  return rows_.emplace(std::move(blended_));
}

void MovingFrames::endRun(const FrameRun& run) {
  shown_[run.image] += run.frames;
  if (run.fades()) shown_[run.image + 1] += run.frames;
}

}  // namespace kestrio
