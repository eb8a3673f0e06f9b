#include "platform/FilePosition.h"

#include <sys/types.h>

#include <cerrno>

namespace kestrio::platform {

namespace {

bool seekOnce(std::FILE* file, std::int64_t position) {
#if defined(_WIN32)
  return _fseeki64(file, position, SEEK_SET) == 0;
#else
  static_assert(sizeof(off_t) >= sizeof(std::int64_t), "build with 64-bit file offsets (_FILE_OFFSET_BITS=64)");
  return fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
#endif
}

}  // namespace

bool seekFromStart(std::FILE* file, std::int64_t position) {
  for (;;) {
    errno = 0;
    if (seekOnce(file, position)) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace kestrio::platform
