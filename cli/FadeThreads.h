#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "conversion/FadeAhead.h"

namespace kestrio::cli {

// The tool's cross-fade on several threads: helpers blend the steps of a
// fade ahead into buffers of their own while the thread that converts
// writes them in order, so the file gets exactly the bytes of the
// conversion on one thread. The libraries start no threads; this is the
// tool's alone.
class FadeThreads final : public FadeAhead {
 public:
  // `threads` in all, the converting thread included, started with the
  // first run handed over. Starts fewer helpers, none at worst, where the
  // system refuses threads.
  explicit FadeThreads(unsigned threads);
  ~FadeThreads() override;
  FadeThreads(const FadeThreads&) = delete;
  FadeThreads& operator=(const FadeThreads&) = delete;

  bool takes(std::int32_t blendedSteps) const override;
  void begin(CrossFadeFrames& frames, std::int32_t firstStep, std::int32_t count, std::int32_t stepCount) override;
  const std::uint8_t* next() override;
  void end() noexcept override;

 private:
  void startHelpers();
  void blendWhileWanted();
  bool stepCanStart() const;
  std::size_t slotOf(std::int32_t step) const;

  unsigned wantedHelpers_ = 0;
  bool started_ = false;
  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable wake_;   // helpers: a step can start, or stop
  std::condition_variable ready_;  // the writer: a step is blended
  const CrossFadeFrames* frames_ = nullptr;
  std::int32_t stepCount_ = 0;
  std::int32_t firstBlended_ = 0;   // the run's first step that a helper blends
  std::int32_t endStep_ = 0;        // one past the run's last step
  std::int32_t nextStep_ = 0;       // the next step a helper takes
  std::int32_t wantedStep_ = 0;     // the next step the writer asks for
  std::int32_t releasedSteps_ = 0;  // blended steps written, so their buffers are free
  std::vector<std::vector<std::uint8_t>> buffers_;
  std::vector<std::int32_t> blendedStep_;  // per buffer: the step it holds, or -1
  std::int32_t busy_ = 0;
  bool cancelled_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
};

}  // namespace kestrio::cli
