#pragma once

#include <cstdint>
#include <cstdio>

namespace kestrio::platform {

// Moves a file to a byte position counted from its start, with 64-bit
// positions on every platform; false when the file cannot be positioned
// there (a pipe, say).
bool seekFromStart(std::FILE* file, std::int64_t position);

}  // namespace kestrio::platform
