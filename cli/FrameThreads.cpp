/*
 * Helpers share one queue under one mutex: handing work over wakes one sleeper, which pops the
 * front.
 */
#include "cli/FrameThreads.h"

#include <system_error>
#include <utility>

namespace kestrio::cli {

FrameThreads::FrameThreads(unsigned threads) {
  // Starts at 1 for the calling thread: 4 gives up to three helpers, 0 or 1 none.
  for (unsigned i = 1; i < threads; ++i) {
    try {
      helpers_.emplace_back([this] { workWhileWanted(); });
    } catch (const std::system_error&) {
      break;  // fewer helpers: the frames are the same
    }
  }
}

FrameThreads::~FrameThreads() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the mutex, or a helper about to sleep could miss the wake-up and the join would
    // hang.
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void FrameThreads::hand(std::function<void()> work) {
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void FrameThreads::workWhileWanted() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left
    std::function<void()> work = std::move(queue_.front());
    queue_.pop_front();
    // Released so that other helpers can take work meanwhile.
    lock.unlock();
    work();
    lock.lock();
  }
}

}  // namespace kestrio::cli
