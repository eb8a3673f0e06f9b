#pragma once

#include <cstdio>

namespace kestrio::platform {

// Asks for the largest pipe the system grants an unprivileged process
// behind `input`, where it is a pipe, so that writer and reader trade
// blocks of a MiB with few wakeups instead of the default 64 KiB. Nothing
// where it is no pipe, the system refuses, or offers no such request.
void widenPipe(std::FILE* input);

}  // namespace kestrio::platform
