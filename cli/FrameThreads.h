#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrio::cli {

// Helpers that make whole frames ahead of the thread that writes them, in
// the order they are handed over. Each frame is made by one thread alone,
// so its bytes do not depend on how many there are. The libraries start no
// threads; this is the tool's alone.
class FrameThreads {
 public:
  // `threads` in all, the writing thread included; fewer helpers, none at
  // worst, where the system refuses threads.
  explicit FrameThreads(unsigned threads);
  // Whoever handed work over waits for it first: the queue is then empty.
  ~FrameThreads();
  FrameThreads(const FrameThreads&) = delete;
  FrameThreads& operator=(const FrameThreads&) = delete;

  std::size_t helpers() const { return helpers_.size(); }
  // Runs the work on a helper, after what was handed over before it; it
  // must not throw. Only where helpers() is above 0.
  void hand(std::function<void()> work);

 private:
  void workWhileWanted();

  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
};

}  // namespace kestrio::cli
