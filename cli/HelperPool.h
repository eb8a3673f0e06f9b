#pragma once

#include <memory>
#include <mutex>

#include "cli/FrameThreads.h"

namespace kestrio::cli {

// bmp2avi's one pool of helpers for the work of its frames: the next photo
// decoded and fitted, fits and pan-zoom frames in bands. Started when first
// asked for, so a run that needs no helper starts none.
class HelperPool {
 public:
  // `threads` in all, the converting thread included.
  explicit HelperPool(unsigned threads) : threads_(threads) {}

  // The helpers, started by the first call, from any thread.
  FrameThreads& threads();

 private:
  unsigned threads_;
  std::once_flag started_;
  std::unique_ptr<FrameThreads> pool_;
};

}  // namespace kestrio::cli
