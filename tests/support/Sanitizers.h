#pragma once

// KESTRIO_SANITIZED where AddressSanitizer or ThreadSanitizer runs: their
// shadow memory leaves no room under an address-space bound. GCC says so in
// macros, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#  define KESTRIO_SANITIZED 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#    define KESTRIO_SANITIZED 1
#  endif
#endif
