#include "cli/BandedWork.h"

#include <algorithm>
#include <utility>

#include "cli/HelperFault.h"

namespace kestrio::cli {

BandedWork::BandedWork(std::int32_t bands, std::function<void(std::int32_t band)> make)
    : bands_(bands), make_(std::move(make)), begun_(bands) {}

void BandedWork::handBands(const std::shared_ptr<BandedWork>& work, FrameThreads& threads) {
  if (threads.helpers() == 0) return;
  for (std::int32_t band = 0; band < work->bands_; ++band) threads.hand([work] { work->makeBand(true); });
}

void BandedWork::makeNow(std::int32_t bands, std::function<void(std::int32_t band)> make, FrameThreads* threads) {
  const auto work = std::make_shared<BandedWork>(bands, std::move(make));
  const BandedWorkGuard closed(work);
  if (threads != nullptr) handBands(work, *threads);
  work->finish();
}

bool BandedWork::makeBand(bool onHelper) {
  const std::int32_t band = taken_.fetch_add(1);
  if (band >= bands_) return false;
  std::exception_ptr failed;
  try {
    if (onHelper) mayFailOnHelper();
    make_(band);
  } catch (...) {
    failed = std::current_exception();
  }
  // Told under the lock: the waiter may free everything once it sees it.
  const std::lock_guard lock(mutex_);
  if (failed && !failure_) failure_ = failed;
  ++made_;
  finished_.notify_all();
  return true;
}

void BandedWork::finish() {
  while (makeBand(false)) {
  }
  closeAndWait();
  const std::lock_guard lock(mutex_);
  if (failure_) std::rethrow_exception(failure_);
}

void BandedWork::closeAndWait() noexcept {
  // Bands begun are those taken before the first close: a later one finds
  // the count already past them.
  const std::int32_t takenBefore = taken_.fetch_add(bands_);
  std::unique_lock lock(mutex_);
  begun_ = std::min({begun_, takenBefore, bands_});
  finished_.wait(lock, [&] { return made_ == begun_; });
}

}  // namespace kestrio::cli
