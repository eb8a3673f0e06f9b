/*
 * Probes entries on pool helpers before their turn and hands each result to the caller that asks
 * for it. start queues a slot and gives a helper a task sharing it; the task fills the slot under
 * the mutex and signals done_. take waits for that, removes the slot and those before it, and
 * returns the probe or rethrows its failure. With no matching slot, it probes on the calling
 * thread.
 */
#include "cli/PhotosAhead.h"

#include <algorithm>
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

PhotosAhead::PhotosAhead(HelperPool& pool, Prober prober) : prober_(std::move(prober)), pool_(pool) {}

PhotosAhead::~PhotosAhead() {
  std::unique_lock lock(mutex_);
  dropFirst(lock, slots_.size());
}

// Needs the lock held and count no larger than the queue. The wait releases the mutex meanwhile,
// which helpers need to mark their slots done.
void PhotosAhead::dropFirst(std::unique_lock<std::mutex>& lock, std::size_t count) {
  // Waited for, as its helper still uses this.
  done_.wait(
      lock, [&] { return std::all_of(slots_.begin(), slots_.begin() + count, [](const auto& s) { return s->done; }); });
  slots_.erase(slots_.begin(), slots_.begin() + count);
}

void PhotosAhead::start(const std::string& name, const photos::PhotoRequest& request) {
  // The pool starts with the first photo: a list of BMP files stays on one thread.
  if (pool_.threads().helpers() == 0) return;
  auto slot = std::make_shared<Slot>();
  slot->name = name;
  slot->request = request;
  {
    std::unique_lock lock(mutex_);
    for (const auto& started : slots_) {
      if (started->name == name && sameRequest(started->request, request)) return;
    }
    if (slots_.size() >= kDepth) dropFirst(lock, 1);  // a photo nobody took
    slots_.push_back(slot);
  }
  // A slot left queued without a task would never be done, and dropFirst would wait for it
  // forever.
  try {
    handOver(slot);
  } catch (...) {
    const std::lock_guard lock(mutex_);
    slots_.pop_back();  // never started: nobody waits for it
    throw;
  }
}

void PhotosAhead::handOver(const std::shared_ptr<Slot>& slot) {
  pool_.threads().hand([this, slot] {
    Probe probe;
    std::exception_ptr failure;
    try {
      mayFailOnHelper();
      probe = prober_(slot->name, slot->request, true);
    } catch (...) {
      failure = std::current_exception();
    }
    // Told under the lock: the waiter may go once it sees it.
    const std::lock_guard lock(mutex_);
    slot->probe = std::move(probe);
    slot->failure = failure;
    slot->done = true;
    done_.notify_all();
  });
}

PhotosAhead::Probe PhotosAhead::take(const std::string& name, const photos::PhotoRequest& request) {
  std::shared_ptr<Slot> slot;
  {
    std::unique_lock lock(mutex_);
    const auto found = std::find_if(slots_.begin(), slots_.end(), [&](const auto& started) {
      return started->name == name && sameRequest(started->request, request);
    });
    if (found != slots_.end()) {
      slot = *found;
      // With A and B queued, taking B finds index 1 and drops 1 + 1 = 2 slots; the copied pointer
      // keeps B's result alive.
      dropFirst(lock, static_cast<std::size_t>(found - slots_.begin()) + 1);
    }
  }
  if (!slot) return prober_(name, request, false);
  // Read without the lock, as the helper writes nothing to a slot after marking it done.
  if (slot->failure) std::rethrow_exception(slot->failure);
  return std::move(slot->probe);
}

}  // namespace kestrio::cli
