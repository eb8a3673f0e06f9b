#include "cli/HelperPool.h"

namespace kestrio::cli {

FrameThreads& HelperPool::threads() {
  std::call_once(started_, [this] { pool_ = std::make_unique<FrameThreads>(threads_); });
  return *pool_;
}

}  // namespace kestrio::cli
