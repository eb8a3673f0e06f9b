#include "platform/StopRequest.h"

#include <atomic>

namespace kestrio::platform {
namespace {

// Lock-free, so a signal handler may store it; on Windows the handler runs
// on a thread of its own.
std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void requestStop(int signalNumber) noexcept { requested.store(signalNumber, std::memory_order_relaxed); }

int stopSignal() noexcept { return requested.load(std::memory_order_relaxed); }

}  // namespace kestrio::platform
