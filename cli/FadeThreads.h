#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "conversion/ConversionEntry.h"

namespace kestrio::cli {

// The tool's cross-fade on several threads: helpers blend a pair's
// in-between frames ahead into buffers of their own while the thread that
// converts writes them in order, so the file gets exactly the bytes of the
// conversion on one thread. The libraries start no threads; this is the
// tool's alone.
class FadeThreads {
 public:
  // `threads` in all, the converting thread included; 1 or less leaves the
  // request as it is. Must outlive the conversion of `request`.
  FadeThreads(unsigned threads, ConversionRequest& request);
  ~FadeThreads();
  FadeThreads(const FadeThreads&) = delete;
  FadeThreads& operator=(const FadeThreads&) = delete;

 private:
  void writePair(AviOutput& out, CrossFadeFrames& frames, std::int32_t stepCount);
  void blendWhileWanted();
  bool stepCanStart() const;

  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable wake_;   // helpers: a step can start, or stop
  std::condition_variable ready_;  // the writer: a step is blended
  const CrossFadeFrames* frames_ = nullptr;
  std::int32_t stepCount_ = 0;
  std::int32_t nextStep_ = 0;      // the next step a helper takes
  std::int32_t writtenSteps_ = 0;  // in-between steps written, so their buffers are free
  std::vector<std::vector<std::uint8_t>> buffers_;
  std::vector<std::int32_t> blendedStep_;  // per buffer: the step it holds, or -1
  std::int32_t busy_ = 0;
  bool cancelled_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
};

}  // namespace kestrio::cli
