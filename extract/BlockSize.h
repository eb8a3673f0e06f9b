#pragma once

#include <cstddef>

namespace kestrio {

// How many bytes the scan and each copy read at a time. Nothing else depends
// on it: a signature that straddles two blocks is found all the same.
inline constexpr std::size_t kBlockSize = 4096;

}  // namespace kestrio
