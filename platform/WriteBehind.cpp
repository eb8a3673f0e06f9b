#include "platform/WriteBehind.h"

#if defined(__linux__)
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace kestrio::platform {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// Outputs shorter than this stay in the page cache as any write would: the
// disk's speed then never sets the tool's.
constexpr std::uint64_t kUntouchedBytes = 1024 * kMiB;
constexpr std::uint64_t kPiece = 8 * kMiB;
constexpr std::uint64_t kLag = 32 * kMiB;

}  // namespace

WriteBehind::WriteBehind(std::FILE* file) {
#if defined(__linux__)
  const int descriptor = fileno(file);
  struct stat status {};
  if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return;
  const off_t position = lseek(descriptor, 0, SEEK_CUR);
  if (position < 0) return;
  descriptor_ = descriptor;
  position_ = static_cast<std::uint64_t>(position);
  writtenFrom_ = droppedUpTo_ = position_ + kUntouchedBytes;
#else
  (void)file;
#endif
}

void WriteBehind::handed(std::size_t count) {
  position_ += count;
#if defined(__linux__)
  if (descriptor_ < 0 || position_ < writtenFrom_ + kPiece) return;
  // Failures here are only lost speed: the bytes are in the file already.
  (void)sync_file_range(descriptor_, static_cast<off_t>(writtenFrom_), static_cast<off_t>(position_ - writtenFrom_),
                        SYNC_FILE_RANGE_WRITE);
  writtenFrom_ = position_;
  if (writtenFrom_ < droppedUpTo_ + kLag + kPiece) return;
  const std::uint64_t upTo = writtenFrom_ - kLag;
  const auto from = static_cast<off_t>(droppedUpTo_);
  const auto length = static_cast<off_t>(upTo - droppedUpTo_);
  (void)sync_file_range(descriptor_, from, length,
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
  (void)posix_fadvise(descriptor_, from, length, POSIX_FADV_DONTNEED);
  droppedUpTo_ = upTo;
#endif
}

}  // namespace kestrio::platform
