#include "platform/KernelCopy.h"

#if defined(__linux__)
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kestrio::platform {

#if defined(__linux__)

KernelCopy copyInKernel(std::FILE* input, std::int64_t position, std::FILE* output) {
  KernelCopy result;
  const int from = fileno(input);
  const int to = fileno(output);
  if (from < 0 || to < 0 || position < 0) return result;  // a stream without a file (fopencookie)
  loff_t offset = position;
  for (;;) {
    const ssize_t count = copy_file_range(from, &offset, to, nullptr, std::size_t{1} << 30, 0);
    if (count < 0 && errno == EINTR) continue;  // nothing was copied: take it up again
    if (count < 0) return result;
    if (count == 0) {
      result.reachedEnd = true;
      return result;
    }
    result.copied += static_cast<std::uint64_t>(count);
  }
}

#else

KernelCopy copyInKernel(std::FILE*, std::int64_t, std::FILE*) { return {}; }

#endif

}  // namespace kestrio::platform
