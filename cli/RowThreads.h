#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrio::cli {

// Helpers that share the rows of one piece of work with the thread that
// asks for it: each row is made by one thread alone, so the bytes are the
// same for any number of threads. The libraries start no threads; this is
// the tool's alone.
class RowThreads {
 public:
  // `threads` in all, the asking thread included; fewer helpers, none at
  // worst, where the system refuses threads.
  explicit RowThreads(unsigned threads);
  ~RowThreads();
  RowThreads(const RowThreads&) = delete;
  RowThreads& operator=(const RowThreads&) = delete;

  // Calls work(from, to) over bands that cover rows [0, rows) once each,
  // and returns when all are made; throws what the work threw.
  void run(std::int32_t rows, const std::function<void(std::int32_t from, std::int32_t to)>& work);

 private:
  void helpWhileWanted();
  void takeBands(std::unique_lock<std::mutex>& lock);

  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable wake_;  // helpers: work to share, or stop
  std::condition_variable done_;  // the asking thread: every band made
  const std::function<void(std::int32_t, std::int32_t)>* work_ = nullptr;
  std::int32_t rows_ = 0;
  std::int32_t bandRows_ = 1;
  std::int32_t nextRow_ = 0;
  std::int32_t busy_ = 0;
  std::uint64_t generation_ = 0;
  bool stopping_ = false;
  std::exception_ptr failure_;
};

}  // namespace kestrio::cli
