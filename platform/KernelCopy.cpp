#include "platform/KernelCopy.h"

#if defined(__linux__)
#  include <sys/sendfile.h>
#  include <sys/types.h>
#  include <unistd.h>

#  include <cerrno>

#  include "platform/StopRequest.h"
#endif

namespace kestrio::platform {

#if defined(__linux__)

namespace {

constexpr std::size_t kKernelPiece = std::size_t{1} << 30;

// copy_file_range refuses files on two file systems (EXDEV, as from ext4
// into tmpfs) and some file systems outright; sendfile still copies those
// in the kernel.
bool refusedAcrossFileSystems(int error) {
  return error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}

}  // namespace

KernelCopy copyInKernel(std::FILE* input, std::int64_t position, std::FILE* output) {
  KernelCopy result;
  const int from = fileno(input);
  const int to = fileno(output);
  if (from < 0 || to < 0 || position < 0) return result;  // a stream without a file (fopencookie)
  loff_t offset = position;
  bool bySendfile = false;
  for (;;) {
    // The plain writes that follow fail at once and say why.
    if (stopRequested()) return result;
    ssize_t count = 0;
    if (!bySendfile) {
      count = copy_file_range(from, &offset, to, nullptr, kKernelPiece, 0);
      if (count < 0 && refusedAcrossFileSystems(errno)) {
        bySendfile = true;
        continue;
      }
    } else {
      off_t sendOffset = static_cast<off_t>(offset);
      count = sendfile(to, from, &sendOffset, kKernelPiece);
      if (count > 0) offset = sendOffset;
    }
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
