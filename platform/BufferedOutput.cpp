#include "platform/BufferedOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/StreamIo.h"

namespace kestrio::platform {

BufferedOutput::BufferedOutput(std::FILE* file, std::size_t capacity)
    : file_(file), buffer_(std::max(capacity, kMinimumCapacity)) {}

// A block larger than the buffer still reaches the file in pieces of the
// buffer's size, its middle straight from the caller's memory: on Linux one
// write of several MiB lets the page cache take larger folios, whose
// allocation made some runs of a fade several times slower than writes of
// 1 MiB (docs/performance.md).
void BufferedOutput::write(const void* bytes, std::size_t count) {
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  while (count > 0) {
    if (used_ == 0 && count >= buffer_.size()) {
      hand(from, buffer_.size());
      from += buffer_.size();
      count -= buffer_.size();
      continue;
    }
    const std::size_t piece = std::min(count, buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, from, piece);
    used_ += piece;
    from += piece;
    count -= piece;
    if (used_ == buffer_.size()) flush();
  }
}

void BufferedOutput::writeThrough(const void* bytes, std::size_t count) {
  flush();
  hand(static_cast<const std::uint8_t*>(bytes), count);
}

void BufferedOutput::writeZeros(std::size_t count) {
  while (count > 0) {
    const std::size_t piece = std::min(count, buffer_.size());
    std::memset(claim(piece).data(), 0, piece);
    count -= piece;
  }
}

std::span<std::uint8_t> BufferedOutput::claim(std::size_t count) {
  if (buffer_.size() - used_ < count) flush();
  std::span<std::uint8_t> room(buffer_.data() + used_, count);
  used_ += count;
  return room;
}

bool BufferedOutput::flush() {
  if (used_ > 0) hand(buffer_.data(), used_);
  used_ = 0;
  return !failed_;
}

void BufferedOutput::hand(const std::uint8_t* bytes, std::size_t count) {
  if (failed_) return;
  failed_ = !writeBytes(file_, bytes, count) || !flushStream(file_);
  if (failed_) {
    error_ = errno;
  } else if (behind_) {
    behind_->handed(count);
  }
}

}  // namespace kestrio::platform
