#pragma once

#include <cstddef>

namespace kestrio {

// How many bytes the scan and each copy read at a time: large, so that a scan
// and a copy cost few system calls. Nothing else depends
// on it: a signature that straddles two blocks is found all the same.
inline constexpr std::size_t kBlockSize = std::size_t{1} << 16;

}  // namespace kestrio
