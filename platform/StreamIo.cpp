#include "platform/StreamIo.h"

#if defined(_WIN32)
#  include <io.h>
#else
#  include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>

#include "platform/StopRequest.h"

namespace kestrio::platform {
namespace {

// A large block is handed over in pieces, so that a stop is seen within a
// piece of a frame of any size.
constexpr std::size_t kLargestWrite = std::size_t{1} << 23;

// More than a pipe or a read-ahead gives at once, within every system's count type.
constexpr std::size_t kLargestRead = std::size_t{1} << 30;

}  // namespace

std::size_t readBytes(std::FILE* file, void* destination, std::size_t count) {
  auto* into = static_cast<unsigned char*>(destination);
  std::size_t total = 0;
  while (total < count) {
    errno = 0;
    const std::size_t got = std::fread(into + total, 1, count - total, file);
    total += got;
    if (total == count) break;
    if (std::ferror(file)) {
      if (errno != EINTR || stopRequested()) break;
      std::clearerr(file);  // nothing was lost: the interrupted read took no bytes
    } else if (std::feof(file) || got == 0) {
      break;
    }
  }
  return total;
}

std::size_t readDirect(std::FILE* file, void* destination, std::size_t count, int& error) {
  const std::size_t wanted = std::min(count, kLargestRead);
  for (;;) {
#if defined(_WIN32)
    const int got = _read(_fileno(file), destination, static_cast<unsigned>(wanted));
#else
    const ssize_t got = read(fileno(file), destination, wanted);
#endif
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR || stopRequested()) {
      error = errno;
      return 0;
    }
  }
}

bool writeBytes(std::FILE* file, const void* bytes, std::size_t count) {
  const auto* from = static_cast<const unsigned char*>(bytes);
  while (count > 0) {
    if (stopRequested()) {
      errno = EINTR;
      return false;
    }
    errno = 0;
    const std::size_t put = std::fwrite(from, 1, std::min(count, kLargestWrite), file);
    from += put;
    count -= put;
    if (count == 0) break;
    if (errno == EINTR) {
      std::clearerr(file);  // an unbuffered stream reports exactly what reached the file
    } else if (std::ferror(file) || put == 0) {
      if (errno == 0) errno = EIO;
      return false;
    }
  }
  return true;
}

bool flushStream(std::FILE* file) {
  for (;;) {
    errno = 0;
    if (std::fflush(file) == 0) return true;
    if (errno != EINTR || stopRequested()) return false;
    std::clearerr(file);
  }
}

}  // namespace kestrio::platform
