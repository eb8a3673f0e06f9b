#include "cli/PanZoom.h"

#include <algorithm>
#include <cmath>

namespace kestrio::cli {
namespace {

// A fixed mix of the photo's place (splitmix64), so the same list always
// pans the same way and neighbours differ.
double placeFraction(std::uint64_t value) {
  value += 0x9e3779b97f4a7c15u;
  value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9u;
  value = (value ^ (value >> 27)) * 0x94d049bb133111ebu;
  value ^= value >> 31;
  return static_cast<double>(value >> 11) * 0x1.0p-53;
}

// Frames made ahead for one view where there are helpers, whatever their
// number: each is a frame's bytes, and a fade has two views. More than two,
// so that helpers still have frames to make while the writing thread reads
// the next photo.
constexpr std::size_t kFramesAhead = 4;

}  // namespace

FittedArea fittedArea(FrameSize photo, FrameSize frame) {
  const double scale =
      std::min(static_cast<double>(frame.width) / photo.width, static_cast<double>(frame.height) / photo.height);
  const auto side = [scale](std::int32_t length, std::int32_t limit) {
    return std::clamp(static_cast<std::int32_t>(std::lround(length * scale)), 1, limit);
  };
  const FrameSize size{side(photo.width, frame.width), side(photo.height, frame.height)};
  return {size, (frame.width - size.width) / 2, (frame.height - size.height) / 2};
}

ViewRect panZoomView(FrameSize photo, double zoom, std::size_t photoNumber, double progress) {
  // Every second photo zooms back out, so the show breathes in and out.
  const double toward = photoNumber % 2 == 0 ? progress : 1 - progress;
  const double closer = std::pow(zoom, toward);
  // The point the view closes in on, kept off the photo's very edges.
  const double across = 0.1 + 0.8 * placeFraction(2 * static_cast<std::uint64_t>(photoNumber));
  const double up = 0.1 + 0.8 * placeFraction(2 * static_cast<std::uint64_t>(photoNumber) + 1);
  ViewRect view;
  view.width = photo.width / closer;
  view.height = photo.height / closer;
  view.left = across * (photo.width - view.width);
  view.bottom = up * (photo.height - view.height);
  return view;
}

FrameSize panZoomCover(FrameSize photo, FrameSize frame, double zoom) {
  const FrameSize fitted = fittedArea(photo, frame).size;
  const auto side = [zoom](std::int32_t length) { return static_cast<std::int32_t>(std::ceil(length * zoom)); };
  return {side(fitted.width), side(fitted.height)};
}

PanZoomView::PanZoomView(PanZoomPicture picture, FrameSize frame, double zoom, std::size_t photo, FrameThreads& threads)
    : picture_(std::move(picture)),
      frame_(frame),
      area_(fittedArea(picture_.photo, frame)),
      zoom_(zoom),
      photo_(photo),
      threads_(threads),
      acrossUnit_(1.0 / picture_.reduction),
      upUnit_(1.0 / picture_.reduction) {
  if (picture_.readable) shrinkToCover();
}

void PanZoomView::shrinkToCover() {
  const FrameSize cover = panZoomCover(picture_.photo, frame_, zoom_);
  const FrameSize from = picture_.pixels.size;
  if (from.width <= cover.width && from.height <= cover.height) return;
  MadeImage shrunk{cover, std::vector<std::uint8_t>(3 * static_cast<std::size_t>(cover.width) * cover.height)};
  shrunk.fault = picture_.pixels.fault;
  const ViewResampler resampler({picture_.pixels.bgr.data(), from}, {0, 0, from.width * 1.0, from.height * 1.0}, cover);
  const std::size_t stride = 3 * static_cast<std::size_t>(cover.width);
  BandedWork::makeNow(
      Ahead::kBands,
      [&](std::int32_t band) {
        resampler.resampleRows(cover.height * band / Ahead::kBands, cover.height * (band + 1) / Ahead::kBands,
                               shrunk.bgr.data(), stride);
      },
      &threads_);
  acrossUnit_ *= static_cast<double>(cover.width) / from.width;
  upUnit_ *= static_cast<double>(cover.height) / from.height;
  picture_.pixels = std::move(shrunk);
}

void PanZoomView::paintBars(std::uint8_t* frame, std::size_t stride) const {
  // One row of the colour, copied whole: three bytes at a time would cost
  // as much as resampling a tenth of the frame.
  std::vector<std::uint8_t> row(stride);
  for (std::size_t at = 0; at < stride; at += 3) std::copy_n(picture_.bars, 3, row.data() + at);
  const auto paint = [&row](std::uint8_t* from, std::size_t bytes) { std::copy_n(row.data(), bytes, from); };
  const std::size_t below = stride * static_cast<std::size_t>(area_.bottom);
  const std::size_t above = stride * static_cast<std::size_t>(area_.bottom + area_.size.height);
  for (std::size_t at = 0; at < below; at += stride) paint(frame + at, stride);
  for (std::size_t at = above; at < stride * static_cast<std::size_t>(frame_.height); at += stride) {
    paint(frame + at, stride);
  }
  const std::size_t left = 3 * static_cast<std::size_t>(area_.left);
  const std::size_t right = left + 3 * static_cast<std::size_t>(area_.size.width);
  for (std::size_t at = below; at < above; at += stride) {
    paint(frame + at, left);
    paint(frame + at + right, stride - right);
  }
}

PanZoomView::~PanZoomView() {
  for (const auto& ahead : ahead_) ahead->work->closeAndWait();
}

void PanZoomView::render(std::int32_t position, std::int32_t count, MadeImage& into) {
  if (!picture_.readable) {
    into = picture_.pixels;
    return;
  }
  // Frames go forward: one handed over for an earlier place is not wanted.
  while (!ahead_.empty() && ahead_.front()->position < position) {
    ahead_.front()->work->closeAndWait();
    spare_.push_back(std::move(ahead_.front()->image));
    ahead_.pop_front();
  }
  // A view's first frame in bands too, so that the helpers share it.
  if (ahead_.empty()) handAhead(position - 1, count);
  if (!ahead_.empty()) {
    Ahead& front = *ahead_.front();
    front.work->finish();
    std::swap(into, front.image);
    spare_.push_back(std::move(front.image));
    ahead_.pop_front();
  } else {
    renderHere(position, count, into);
  }
  handAhead(position, count);
}

void PanZoomView::handAhead(std::int32_t position, std::int32_t count) {
  std::int32_t next = ahead_.empty() ? position + 1 : ahead_.back()->position + 1;
  const std::size_t depth = threads_.helpers() == 0 ? 0 : kFramesAhead;
  for (; ahead_.size() < depth && next < count; ++next) {
    auto made = std::make_unique<Ahead>();
    Ahead& ahead = *made;
    ahead.position = next;
    if (!spare_.empty()) {
      ahead.image = std::move(spare_.back());
      spare_.pop_back();
    }
    ahead.resampler.emplace(prepare(next, count, ahead.image));
    std::uint8_t* origin = areaOrigin(ahead.image);
    const std::size_t stride = 3 * static_cast<std::size_t>(frame_.width);
    const std::int32_t rows = area_.size.height;
    const ViewResampler* resampler = &*ahead.resampler;
    ahead.work = std::make_shared<BandedWork>(Ahead::kBands, [=](std::int32_t band) {
      resampler->resampleRows(rows * band / Ahead::kBands, rows * (band + 1) / Ahead::kBands, origin, stride);
    });
    // Kept before its bands are handed over, so that it is closed however
    // this ends.
    ahead_.push_back(std::move(made));
    BandedWork::handBands(ahead.work, threads_);
  }
}

ViewResampler PanZoomView::prepare(std::int32_t position, std::int32_t count, MadeImage& into) const {
  into.size = frame_;
  into.fault = picture_.pixels.fault;
  const std::size_t stride = 3 * static_cast<std::size_t>(frame_.width);
  into.bgr.resize(stride * static_cast<std::size_t>(frame_.height));
  paintBars(into.bgr.data(), stride);
  const double progress = count > 1 ? static_cast<double>(position) / (count - 1) : 0.0;
  ViewRect view = panZoomView(picture_.photo, zoom_, photo_, progress);
  // The photo's pixels in the picture's.
  view = {view.left * acrossUnit_, view.bottom * upUnit_, view.width * acrossUnit_, view.height * upUnit_};
  return ViewResampler({picture_.pixels.bgr.data(), picture_.pixels.size}, view, area_.size);
}

std::uint8_t* PanZoomView::areaOrigin(MadeImage& frame) const {
  return frame.bgr.data() + 3 * (static_cast<std::size_t>(frame_.width) * static_cast<std::size_t>(area_.bottom) +
                                 static_cast<std::size_t>(area_.left));
}

void PanZoomView::renderHere(std::int32_t position, std::int32_t count, MadeImage& into) const {
  const ViewResampler resampler = prepare(position, count, into);
  resampler.resampleRows(0, area_.size.height, areaOrigin(into), 3 * static_cast<std::size_t>(frame_.width));
}

}  // namespace kestrio::cli
