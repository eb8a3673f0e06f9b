#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "cli/FrameThreads.h"

namespace kestrio::cli {

// One piece of work cut into bands, each made by whichever thread takes it
// first: the helpers it is handed to, and the thread that wants it done,
// which makes whatever no helper has begun. So nobody ever waits for a
// helper that has not started, and the bands' bytes do not depend on who
// made them. Shared with the work handed to helpers, which may find it
// finished and its owner gone.
class BandedWork {
 public:
  // `make(band)` makes band 0 to bands - 1; never called once closed.
  BandedWork(std::int32_t bands, std::function<void(std::int32_t band)> make);

  // Hands every band to the helpers, where there are any.
  static void handBands(const std::shared_ptr<BandedWork>& work, FrameThreads& threads);
  // Makes every band now, on the helpers (where `threads` has any) and on
  // this thread, and rethrows what any band threw; the bands may hold
  // references into the caller's scope, which no band outlives.
  static void makeNow(std::int32_t bands, std::function<void(std::int32_t band)> make, FrameThreads* threads);
  // Makes here the bands nobody has begun, waits for the others, and
  // rethrows what any band threw.
  void finish();
  // Lets no thread begin a band and waits for those begun: the work is
  // not wanted, or its owner is going.
  void closeAndWait() noexcept;

 private:
  // Makes the next band nobody has begun; false when none is left.
  bool makeBand(bool onHelper);

  const std::int32_t bands_;
  const std::function<void(std::int32_t)> make_;
  std::atomic<std::int32_t> taken_{0};  // bands begun, or bands_ more once closed
  std::mutex mutex_;
  std::condition_variable finished_;
  std::int32_t made_ = 0;       // bands ended, under the mutex
  std::int32_t begun_;          // once closed, the bands begun; under the mutex
  std::exception_ptr failure_;  // under the mutex
};

// Closes a piece of work when its owner's scope ends, however it ends.
class BandedWorkGuard {
 public:
  explicit BandedWorkGuard(std::shared_ptr<BandedWork> work) : work_(std::move(work)) {}
  ~BandedWorkGuard() { work_->closeAndWait(); }
  BandedWorkGuard(const BandedWorkGuard&) = delete;
  BandedWorkGuard& operator=(const BandedWorkGuard&) = delete;

 private:
  std::shared_ptr<BandedWork> work_;
};

}  // namespace kestrio::cli
