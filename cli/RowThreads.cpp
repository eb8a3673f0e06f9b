/*
 * Shares out rows as bands that the asking thread and its helpers take from one counter. run sets
 * up a job under the mutex and raises the generation, which wakes the helpers into takeBands
 * beside it. The mutex is let go only while a band is worked or a thread waits.
 */
#include "cli/RowThreads.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace kestrio::cli {

RowThreads::RowThreads(unsigned threads) {
  for (unsigned i = 1; i < threads; ++i) {
    try {
      helpers_.emplace_back([this] { helpWhileWanted(); });
    } catch (const std::system_error&) {
      break;  // fewer helpers: the rows are the same
    }
  }
}

RowThreads::~RowThreads() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void RowThreads::takeBands(std::unique_lock<std::mutex>& lock) {
  while (nextRow_ < rows_) {
    const std::int32_t from = nextRow_;
    const std::int32_t to = std::min(rows_, from + bandRows_);
    nextRow_ = to;
    ++busy_;
    lock.unlock();
    try {
      (*work_)(from, to);
    } catch (...) {
      lock.lock();
      // Only the first failure is kept; moving nextRow_ to the end stops new bands, while those
      // already taken still finish.
      if (!failure_) failure_ = std::current_exception();
      nextRow_ = rows_;  // the rest is not wanted
      --busy_;
      continue;
    }
    lock.lock();
    --busy_;
  }
}

void RowThreads::helpWhileWanted() {
  std::unique_lock lock(mutex_);
  // A helper that first gets here after a job was announced counts it as seen and sits it out.
  std::uint64_t seen = generation_;
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) return;
    seen = generation_;
    takeBands(lock);
    if (busy_ == 0) done_.notify_one();
  }
}

void RowThreads::run(std::int32_t rows, const std::function<void(std::int32_t, std::int32_t)>& work) {
  if (helpers_.empty() || rows < 2) {
    if (rows > 0) work(0, rows);
    return;
  }
  std::unique_lock lock(mutex_);
  work_ = &work;
  rows_ = rows;
  nextRow_ = 0;
  // A few bands a thread, so one slow thread does not hold up the rest.
  const auto parts = static_cast<std::int32_t>(4 * (helpers_.size() + 1));
  // Rounded up: 100 rows with three helpers give 16 parts, so bands of 7.
  bandRows_ = std::max(1, (rows + parts - 1) / parts);
  failure_ = nullptr;
  ++generation_;
  wake_.notify_all();
  takeBands(lock);
  done_.wait(lock, [&] { return busy_ == 0 && nextRow_ >= rows_; });
  work_ = nullptr;
  rows_ = 0;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace kestrio::cli
