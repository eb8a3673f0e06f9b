#pragma once

namespace kestrio::testing {

// Devices that the tests write to. Windows has a null device but none that
// is always full.
#if defined(_WIN32)
inline constexpr const char* kNullDevice = "NUL";
inline constexpr const char* kFullDevice = nullptr;
#else
inline constexpr const char* kNullDevice = "/dev/null";
inline constexpr const char* kFullDevice = "/dev/full";
#endif

}  // namespace kestrio::testing
