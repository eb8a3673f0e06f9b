#include "platform/PipeSize.h"

#if defined(__linux__)
#  include <fcntl.h>
#endif

namespace kestrio::platform {

#if defined(__linux__)

namespace {

// /proc/sys/fs/pipe-max-size's default: granted to every process.
constexpr int kWidePipe = 1 << 20;

}  // namespace

void widenPipe(std::FILE* input) {
  const int descriptor = fileno(input);
  if (descriptor < 0) return;
  // Fails harmlessly on a file, a terminal, or a pipe at its user's limit.
  if (fcntl(descriptor, F_GETPIPE_SZ) < kWidePipe) fcntl(descriptor, F_SETPIPE_SZ, kWidePipe);
}

#else

void widenPipe(std::FILE*) {}

#endif

}  // namespace kestrio::platform
