#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

#include "platform/WriteBehind.h"

namespace kestrio::platform {

// Collects small writes into large ones and remembers the first failure.
// After a failure nothing more reaches the file, so a full disk stops the
// output at once instead of going unnoticed.
class BufferedOutput {
 public:
  static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 20;
  // Room for a frame row's piece of at least a thousand pixels, whatever
  // the caller asks for.
  static constexpr std::size_t kMinimumCapacity = 4096;

  explicit BufferedOutput(std::FILE* file, std::size_t capacity = kDefaultCapacity);
  BufferedOutput(const BufferedOutput&) = delete;
  BufferedOutput& operator=(const BufferedOutput&) = delete;

  // Blocks larger than the buffer go out mostly without a copy.
  void write(const void* bytes, std::size_t count);
  void writeZeros(std::size_t count);
  // Hands what it holds to the file, then the block straight from the
  // caller's memory whatever its size: the copy into the file is then made
  // from memory that the calling thread has just written, in its cache.
  void writeThrough(const void* bytes, std::size_t count);

  // Room for `count` bytes (at most capacity()) that the caller fills in
  // place; they count as written.
  std::span<std::uint8_t> claim(std::size_t count);

  // From now on, a long output's pages leave the page cache once written
  // (WriteBehind).
  void writeBehind() { behind_.emplace(file_); }

  // Hands everything buffered to the file; false once anything has failed.
  bool flush();

  bool failed() const { return failed_; }
  // The errno of the failure, or 0.
  int error() const { return error_; }
  std::size_t capacity() const { return buffer_.size(); }

 private:
  // Hands `count` bytes to the file, unless anything has failed.
  void hand(const std::uint8_t* bytes, std::size_t count);

  std::FILE* file_;
  std::optional<WriteBehind> behind_;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace kestrio::platform
