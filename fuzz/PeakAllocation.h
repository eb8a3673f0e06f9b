#pragma once

#include <atomic>
#include <cstddef>

// The most heap bytes held at once while a call runs, every allocation
// counted (a C library's too), from the sanitizer's allocator hooks. A plain
// replay build has no such hooks and measures nothing.
#if defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define KESTRIO_PEAK_ALLOCATION 1
#  endif
#endif
#ifdef KESTRIO_PEAK_ALLOCATION
#  include <sanitizer/allocator_interface.h>
#endif

namespace kestrio::fuzzing {

class PeakAllocation {
 public:
  static constexpr bool kMeasured =
#ifdef KESTRIO_PEAK_ALLOCATION
      true;
#else
      false;
#endif

  // The peak over `call`, less what was held before it.
  template <typename Call>
  static std::size_t during(Call&& call) {
    install();
    held().store(0);
    peak().store(0);
    call();
    return peak().load();
  }

 private:
  static std::atomic<std::ptrdiff_t>& held() {
    static std::atomic<std::ptrdiff_t> bytes{0};
    return bytes;
  }
  static std::atomic<std::ptrdiff_t>& peak() {
    static std::atomic<std::ptrdiff_t> bytes{0};
    return bytes;
  }
#ifdef KESTRIO_PEAK_ALLOCATION
  static void onMalloc(const volatile void*, std::size_t size) {
    const std::ptrdiff_t now = held().fetch_add(static_cast<std::ptrdiff_t>(size)) + static_cast<std::ptrdiff_t>(size);
    std::ptrdiff_t seen = peak().load();
    while (now > seen && !peak().compare_exchange_weak(seen, now)) {
    }
  }
  // Blocks from before the call are freed too: held may go below 0, which
  // only lowers the peak seen after.
  static void onFree(const volatile void* pointer) {
    held().fetch_sub(static_cast<std::ptrdiff_t>(__sanitizer_get_allocated_size(const_cast<const void*>(pointer))));
  }
  static void install() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    (void)installed;
  }
#else
  static void install() {}
#endif
};

}  // namespace kestrio::fuzzing
