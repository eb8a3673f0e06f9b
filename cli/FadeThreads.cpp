#include "cli/FadeThreads.h"

namespace kestrio::cli {
namespace {

// In-between frames a pair needs before helpers pay (bench/run.sh: a fade of
// one in-between frame a pair went from 0.86 to 1.06 s with two helpers).
constexpr std::int32_t kFewestStepsForHelpers = 2;

}  // namespace

FadeThreads::FadeThreads(unsigned threads, ConversionRequest& request) {
  if (threads <= 1) return;
  // A buffer a helper and one more being written: every buffer is a frame
  // of fresh memory, whose page faults a short conversion feels.
  buffers_.resize(threads);
  blendedStep_.assign(buffers_.size(), -1);
  for (unsigned i = 1; i < threads; ++i) helpers_.emplace_back([this] { blendWhileWanted(); });
  request.writePairFrames = [this](AviOutput& out, CrossFadeFrames& frames, std::int32_t stepCount) {
    writePair(out, frames, stepCount);
  };
}

FadeThreads::~FadeThreads() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

// Step s (from 1) goes into buffer (s - 1) mod the buffer count, free once
// the step that held it before has been written.
bool FadeThreads::stepCanStart() const {
  const auto slots = static_cast<std::int32_t>(buffers_.size());
  return frames_ != nullptr && !cancelled_ && nextStep_ < stepCount_ && nextStep_ - 1 < writtenSteps_ + slots;
}

void FadeThreads::blendWhileWanted() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || stepCanStart(); });
    if (stopping_) return;
    const std::int32_t step = nextStep_++;
    const std::size_t slot = static_cast<std::size_t>(step - 1) % buffers_.size();
    ++busy_;
    lock.unlock();
    std::exception_ptr failure;
    try {
      frames_->blendInto(step, stepCount_, buffers_[slot].data());
    } catch (...) {
      failure = std::current_exception();  // a step's table may not get its memory
    }
    lock.lock();
    --busy_;
    if (failure && !failure_) failure_ = failure;
    blendedStep_[slot] = step;
    ready_.notify_all();
  }
}

void FadeThreads::writePair(AviOutput& out, CrossFadeFrames& frames, std::int32_t stepCount) {
  if (stepCount - 1 < kFewestStepsForHelpers) {
    // Handing so few frames over costs more than blending them here.
    for (std::int32_t step = 0; step < stepCount && !out.failed(); ++step) frames.writeFrame(out, step, stepCount);
    return;
  }
  frames.prepareSteps(stepCount);  // every kernel chosen before any helper blends
  for (std::vector<std::uint8_t>& buffer : buffers_) buffer.resize(frames.blendedBytes());
  {
    std::lock_guard lock(mutex_);
    frames_ = &frames;
    stepCount_ = stepCount;
    nextStep_ = 1;
    writtenSteps_ = 0;
    cancelled_ = false;
    failure_ = nullptr;
    std::fill(blendedStep_.begin(), blendedStep_.end(), -1);
  }
  wake_.notify_all();
  frames.writeFrame(out, 0, stepCount);  // the current image itself
  for (std::int32_t step = 1; step < stepCount && !out.failed(); ++step) {
    const std::size_t slot = static_cast<std::size_t>(step - 1) % buffers_.size();
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return blendedStep_[slot] == step || failure_; });
    if (failure_) break;
    lock.unlock();
    frames.writeBlendedFrame(out, buffers_[slot].data());
    lock.lock();
    blendedStep_[slot] = -1;
    ++writtenSteps_;
    lock.unlock();
    wake_.notify_all();
  }
  // No helper may still read this pair once it goes.
  std::unique_lock lock(mutex_);
  cancelled_ = true;
  ready_.wait(lock, [this] { return busy_ == 0; });
  frames_ = nullptr;
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace kestrio::cli
