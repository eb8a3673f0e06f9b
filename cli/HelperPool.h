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
  // For --threads `threads`: none on one thread, as the library works;
  // from 2 on, as many helpers, beside the converting thread and the fades'
  // own (a pool of N - 1 left pan-zoom 2.66 s against 2.17 s, with the photos
  // decoded on the same helpers).
  explicit HelperPool(unsigned threads) : threads_(threads) {}

  // The helpers, started by the first call, from any thread.
  FrameThreads& threads();

 private:
  unsigned threads_;
  std::once_flag started_;
  std::unique_ptr<FrameThreads> pool_;
};

}  // namespace kestrio::cli
