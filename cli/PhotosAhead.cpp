#include "cli/PhotosAhead.h"

#include <utility>

#include "cli/HelperFault.h"

namespace kestrio::cli {
namespace {

bool sameRequest(const photos::PhotoRequest& a, const photos::PhotoRequest& b) {
  return a.frameWidth == b.frameWidth && a.frameHeight == b.frameHeight && a.fit == b.fit && a.pixelCap == b.pixelCap &&
         a.background.blue == b.background.blue && a.background.green == b.background.green &&
         a.background.red == b.background.red;
}

}  // namespace

PhotosAhead::PhotosAhead(unsigned threads, Prober prober) : prober_(std::move(prober)), wanted_(threads > 1) {}

PhotosAhead::~PhotosAhead() {
  std::unique_lock lock(mutex_);
  waitForSlot(lock);
}

void PhotosAhead::waitForSlot(std::unique_lock<std::mutex>& lock) {
  if (slot_) done_.wait(lock, [this] { return slot_->done; });
}

void PhotosAhead::start(const std::string& name, const photos::PhotoRequest& request) {
  if (wanted_ && !threads_) {
    // Started with the first photo: a list of BMP files stays on one thread.
    threads_ = std::make_unique<FrameThreads>(2);
    wanted_ = threads_->helpers() > 0;
  }
  if (!wanted_) return;
  auto slot = std::make_shared<Slot>();
  slot->name = name;
  slot->request = request;
  {
    std::unique_lock lock(mutex_);
    waitForSlot(lock);  // a photo nobody took: dropped
    slot_ = slot;
  }
  try {
    handOver(slot);
  } catch (...) {
    const std::lock_guard lock(mutex_);
    slot_ = nullptr;  // never started: nobody waits for it
    throw;
  }
}

void PhotosAhead::handOver(const std::shared_ptr<Slot>& slot) {
  threads_->hand([this, slot] {
    Probe probe;
    std::exception_ptr failure;
    try {
      mayFailOnHelper();
      probe = prober_(slot->name, slot->request, true);
    } catch (...) {
      failure = std::current_exception();
    }
    {
      const std::lock_guard lock(mutex_);
      slot->probe = std::move(probe);
      slot->failure = failure;
      slot->done = true;
    }
    done_.notify_all();
  });
}

PhotosAhead::Probe PhotosAhead::take(const std::string& name, const photos::PhotoRequest& request) {
  std::shared_ptr<Slot> slot;
  {
    std::unique_lock lock(mutex_);
    waitForSlot(lock);
    slot = std::exchange(slot_, nullptr);
  }
  if (!slot || slot->name != name || !sameRequest(slot->request, request)) return prober_(name, request, false);
  if (slot->failure) std::rethrow_exception(slot->failure);
  return std::move(slot->probe);
}

}  // namespace kestrio::cli
