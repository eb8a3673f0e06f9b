#include "cli/FadeThreads.h"

#include "cli/HelperFault.h"

#include <algorithm>
#include <system_error>

#if defined(__linux__)
#  include <sched.h>
#endif

namespace kestrio::cli {
namespace {

// Blended steps a run needs before helpers pay (bench/run.sh: a fade of
// one in-between frame a pair went from 0.86 to 1.06 s with two helpers).
constexpr std::int32_t kFewestStepsForHelpers = 2;

// The cores this process may run on, 0 where unknown: threads beyond them
// only take turns with the writer (pinned to two cores, three threads were
// slower than one).
unsigned usableCores() {
#if defined(__linux__)
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) return static_cast<unsigned>(CPU_COUNT(&cores));
#endif
  return std::thread::hardware_concurrency();
}

}  // namespace

FadeThreads::FadeThreads(unsigned threads) {
  const unsigned cores = usableCores();
  if (cores != 0) threads = std::min(threads, cores);
  wantedHelpers_ = threads > 1 ? threads - 1 : 0;
  helpers_.reserve(wantedHelpers_);
  buffers_.reserve(wantedHelpers_ + 1);
  blendedStep_.reserve(wantedHelpers_ + 1);
}

// The helpers start with the first run handed over: a conversion that never
// hands one over stays a process of one thread, whose freed memory needs no
// other core told of it (dear in a virtual machine).
void FadeThreads::startHelpers() {
  for (unsigned i = 0; i < wantedHelpers_; ++i) {
    try {
      helpers_.emplace_back([this] { blendWhileWanted(); });
    } catch (const std::system_error&) {
      break;  // fewer helpers give the same bytes
    }
  }
  // A buffer a helper and one more being written. The helpers already run
  // and look at the buffers under the lock.
  std::lock_guard lock(mutex_);
  buffers_.resize(helpers_.size() + 1);
  blendedStep_.assign(buffers_.size(), -1);
  started_ = true;
}

FadeThreads::~FadeThreads() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

bool FadeThreads::takes(std::int32_t blendedSteps) const {
  return wantedHelpers_ > 0 && blendedSteps >= kFewestStepsForHelpers;
}

// The k-th blended step of a run goes into buffer k mod the buffer count,
// free once the step that held it before has been written.
std::size_t FadeThreads::slotOf(std::int32_t step) const {
  return static_cast<std::size_t>(step - firstBlended_) % buffers_.size();
}

bool FadeThreads::stepCanStart() const {
  const auto slots = static_cast<std::int32_t>(buffers_.size());
  return frames_ != nullptr && !cancelled_ && nextStep_ < endStep_ &&
         nextStep_ - firstBlended_ < releasedSteps_ + slots;
}

void FadeThreads::blendWhileWanted() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || stepCanStart(); });
    if (stopping_) return;
    const std::int32_t step = nextStep_++;
    const std::size_t slot = slotOf(step);
    ++busy_;
    lock.unlock();
    std::exception_ptr failure;
    try {
      mayFailOnHelper();
      // The buffer is this helper's until the step is written; its fresh
      // memory is touched here rather than on the writing thread.
      std::vector<std::uint8_t>& buffer = buffers_[slot];
      if (buffer.size() < frames_->blendedBytes()) buffer.resize(frames_->blendedBytes());
      frames_->blendInto(step, stepCount_, buffer.data());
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

void FadeThreads::begin(CrossFadeFrames& frames, std::int32_t firstStep, std::int32_t count, std::int32_t stepCount) {
  if (!started_) startHelpers();
  frames.prepareSteps(stepCount);  // every kernel chosen before any helper blends
  {
    std::lock_guard lock(mutex_);
    frames_ = &frames;
    stepCount_ = stepCount;
    // Step 0 is the current image itself, which the writer takes as it is.
    firstBlended_ = std::max(firstStep, 1);
    endStep_ = firstStep + count;
    nextStep_ = firstBlended_;
    wantedStep_ = firstStep;
    releasedSteps_ = 0;
    cancelled_ = false;
    failure_ = nullptr;
    std::fill(blendedStep_.begin(), blendedStep_.end(), -1);
  }
  wake_.notify_all();
}

const std::uint8_t* FadeThreads::next() {
  std::unique_lock lock(mutex_);
  const std::int32_t step = wantedStep_++;
  if (step > firstBlended_) {
    // The buffer handed out last is written by now.
    blendedStep_[slotOf(step - 1)] = -1;
    ++releasedSteps_;
    lock.unlock();
    wake_.notify_all();
    lock.lock();
  }
  if (step == 0) return frames_->currentBytes();
  if (helpers_.empty()) {
    // The system refused every helper: blended here, the same bytes.
    std::vector<std::uint8_t>& buffer = buffers_.front();
    buffer.resize(frames_->blendedBytes());
    frames_->blendInto(step, stepCount_, buffer.data());
    return buffer.data();
  }
  const std::size_t slot = slotOf(step);
  ready_.wait(lock, [&] { return blendedStep_[slot] == step || failure_; });
  if (failure_) std::rethrow_exception(failure_);
  return buffers_[slot].data();
}

void FadeThreads::end() noexcept {
  // No helper may still read this pair once it goes.
  std::unique_lock lock(mutex_);
  cancelled_ = true;
  ready_.wait(lock, [this] { return busy_ == 0; });
  frames_ = nullptr;
}

}  // namespace kestrio::cli
