#include "cli/HelperPool.h"

namespace kestrio::cli {

FrameThreads& HelperPool::threads() {
  // FrameThreads counts the thread that hands work over.
  std::call_once(started_, [this] { pool_ = std::make_unique<FrameThreads>(threads_ > 1 ? threads_ + 1 : 1); });
  return *pool_;
}

}  // namespace kestrio::cli
