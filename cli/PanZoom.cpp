#include "cli/PanZoom.h"

#include <algorithm>
#include <cmath>

#include "cli/HelperFault.h"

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

// Frames made ahead for one view at most, whatever the threads: each is a
// frame's bytes, and a fade has two views.
constexpr std::size_t kMostAhead = 4;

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
      threads_(threads) {}

void PanZoomView::paintBars(std::uint8_t* frame, std::size_t stride) const {
  const auto paint = [this](std::uint8_t* from, std::uint8_t* to) {
    for (; from < to; from += 3) std::copy_n(picture_.bars, 3, from);
  };
  const std::size_t below = stride * static_cast<std::size_t>(area_.bottom);
  const std::size_t above = stride * static_cast<std::size_t>(area_.bottom + area_.size.height);
  paint(frame, frame + below);
  paint(frame + above, frame + stride * static_cast<std::size_t>(frame_.height));
  const std::size_t left = 3 * static_cast<std::size_t>(area_.left);
  const std::size_t right = left + 3 * static_cast<std::size_t>(area_.size.width);
  for (std::size_t row = below; row < above; row += stride) {
    paint(frame + row, frame + row + left);
    paint(frame + row + right, frame + row + stride);
  }
}

PanZoomView::~PanZoomView() {
  std::unique_lock lock(mutex_);
  made_.wait(lock,
             [&] { return std::all_of(ahead_.begin(), ahead_.end(), [](const Ahead& ahead) { return ahead.made; }); });
}

void PanZoomView::render(std::int32_t position, std::int32_t count, MadeImage& into) {
  if (!picture_.readable) {
    into = picture_.pixels;
    return;
  }
  std::unique_lock lock(mutex_);
  // Frames go forward: one handed over for an earlier place is not wanted.
  while (!ahead_.empty() && ahead_.front().position < position) {
    made_.wait(lock, [&] { return ahead_.front().made; });
    spare_.push_back(std::move(ahead_.front().image));
    ahead_.pop_front();
  }
  if (!ahead_.empty()) {
    made_.wait(lock, [&] { return ahead_.front().made; });
    Ahead& front = ahead_.front();
    if (front.failure) std::rethrow_exception(front.failure);
    std::swap(into, front.image);
    spare_.push_back(std::move(front.image));
    ahead_.pop_front();
  } else {
    lock.unlock();
    renderHere(position, count, into);
    lock.lock();
  }
  lock.unlock();
  handAhead(position, count);
}

void PanZoomView::handAhead(std::int32_t position, std::int32_t count) {
  const std::lock_guard lock(mutex_);
  std::int32_t next = ahead_.empty() ? position + 1 : ahead_.back().position + 1;
  const std::size_t depth = std::min<std::size_t>(threads_.helpers(), kMostAhead);
  for (; ahead_.size() < depth && next < count; ++next) {
    Ahead& ahead = ahead_.emplace_back();
    ahead.position = next;
    if (!spare_.empty()) {
      ahead.image = std::move(spare_.back());
      spare_.pop_back();
    }
    threads_.hand([this, &ahead, count] {
      std::exception_ptr failure;
      try {
        mayFailOnHelper();
        renderHere(ahead.position, count, ahead.image);
      } catch (...) {
        failure = std::current_exception();
      }
      // Told under the lock: once the view sees every frame made, it may
      // go, and its condition with it.
      const std::lock_guard made(mutex_);
      ahead.failure = failure;
      ahead.made = true;
      made_.notify_all();
    });
  }
}

void PanZoomView::renderHere(std::int32_t position, std::int32_t count, MadeImage& into) const {
  into.size = frame_;
  into.fault = picture_.pixels.fault;
  const std::size_t stride = 3 * static_cast<std::size_t>(frame_.width);
  into.bgr.resize(stride * static_cast<std::size_t>(frame_.height));
  paintBars(into.bgr.data(), stride);
  const double progress = count > 1 ? static_cast<double>(position) / (count - 1) : 0.0;
  ViewRect view = panZoomView(picture_.photo, zoom_, photo_, progress);
  // The photo's pixels in the reduced picture's.
  const double unit = 1.0 / picture_.reduction;
  view = {view.left * unit, view.bottom * unit, view.width * unit, view.height * unit};
  const ViewResampler resampler({picture_.pixels.bgr.data(), picture_.pixels.size}, view, area_.size);
  std::uint8_t* origin =
      into.bgr.data() + stride * static_cast<std::size_t>(area_.bottom) + 3 * static_cast<std::size_t>(area_.left);
  resampler.resampleRows(0, area_.size.height, origin, stride);
}

}  // namespace kestrio::cli
