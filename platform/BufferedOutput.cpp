#include "platform/BufferedOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/StreamIo.h"

namespace kestrio::platform {

BufferedOutput::BufferedOutput(std::FILE* file, std::size_t capacity)
    : file_(file), buffer_(std::max(capacity, kMinimumCapacity)) {}

void BufferedOutput::write(const void* bytes, std::size_t count) {
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  while (count > 0) {
    const std::size_t piece = std::min(count, buffer_.size());
    std::memcpy(claim(piece).data(), from, piece);
    from += piece;
    count -= piece;
  }
}

void BufferedOutput::writeZeros(std::size_t count) {
  while (count > 0) {
    const std::size_t piece = std::min(count, buffer_.size());
    std::memset(claim(piece).data(), 0, piece);
    count -= piece;
  }
}

void BufferedOutput::writeLarge(const void* bytes, std::size_t count) {
  if (!flush() || count == 0) return;
  failed_ = !writeBytes(file_, bytes, count) || !flushStream(file_);
  if (failed_) error_ = errno;
}

std::span<std::uint8_t> BufferedOutput::claim(std::size_t count) {
  if (buffer_.size() - used_ < count) flush();
  std::span<std::uint8_t> room(buffer_.data() + used_, count);
  used_ += count;
  return room;
}

bool BufferedOutput::flush() {
  if (used_ > 0 && !failed_) {
    failed_ = !writeBytes(file_, buffer_.data(), used_) || !flushStream(file_);
    if (failed_) error_ = errno;
  }
  used_ = 0;
  return !failed_;
}

}  // namespace kestrio::platform
