/*
 * Implements the three sources over memory, a file and a part of another source. Each readAt()
 * first clips the request with countWithin(), so reads past the end give fewer bytes or none. A
 * WindowSource then shifts the offset and passes the read to its outer source, so windows can be
 * stacked.
 */
#include "containers/RandomAccessSource.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/FilePosition.h"

namespace kestrio::containers {

namespace {

// The bytes of [offset, offset + wanted) that lie within `size`.
std::size_t countWithin(std::uint64_t size, std::uint64_t offset, std::size_t wanted) {
  // Tested first, because `size - offset` would wrap around for an offset past the end.
  if (offset >= size) return 0;
  // With size 100, offset 90 and 64 bytes wanted, this gives 10.
  return static_cast<std::size_t>(std::min<std::uint64_t>(wanted, size - offset));
}

// The file's length, leaving it positioned at its end; -1 for a pipe.
std::int64_t lengthOf(std::FILE* file) {
#if defined(_WIN32)
  if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
  return _ftelli64(file);
#else
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  return ftello(file);
#endif
}

}  // namespace

std::size_t MemorySource::readAt(std::uint64_t offset, std::span<std::uint8_t> destination) {
  const std::size_t count = countWithin(bytes_.size(), offset, destination.size());
  if (count > 0) std::memcpy(destination.data(), bytes_.data() + offset, count);
  return count;
}

FileSource::FileSource(platform::FileHandle file) : file_(std::move(file)) {
  if (!file_) return;
  const std::int64_t length = lengthOf(file_.get());
  seekable_ = length >= 0;
  size_ = seekable_ ? static_cast<std::uint64_t>(length) : 0;
}

std::size_t FileSource::readAt(std::uint64_t offset, std::span<std::uint8_t> destination) {
  const std::size_t count = countWithin(size_, offset, destination.size());
  // Each read seeks anew, so it does not depend on where lengthOf() or an earlier read left the
  // file.
  if (count == 0 || !platform::seekFromStart(file_.get(), static_cast<std::int64_t>(offset))) return 0;
  std::size_t done = 0;
  while (done < count) {
    const std::size_t got = std::fread(destination.data() + done, 1, count - done, file_.get());
    done += got;
    if (got > 0) continue;
    // Only a read interrupted by a signal is tried again; the end of the file or another error
    // returns what has come so far.
    if (!std::ferror(file_.get()) || errno != EINTR) break;
    std::clearerr(file_.get());
  }
  return done;
}

// `start_` is clipped before `size_` is computed from it, which relies on their order in the
// class: 50 bytes from 90 of an outer 100 become 10.
WindowSource::WindowSource(RandomAccessSource& outer, std::uint64_t start, std::uint64_t size)
    : outer_(outer), start_(std::min(start, outer.size())), size_(std::min(size, outer.size() - start_)) {}

std::size_t WindowSource::readAt(std::uint64_t offset, std::span<std::uint8_t> destination) {
  const std::size_t count = countWithin(size_, offset, destination.size());
  return count == 0 ? 0 : outer_.readAt(start_ + offset, destination.first(count));
}

}  // namespace kestrio::containers
