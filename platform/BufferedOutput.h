#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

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

  // Room for `count` bytes (at most capacity()) that the caller fills in
  // place; they count as written.
  std::span<std::uint8_t> claim(std::size_t count);

  // Hands everything buffered to the file; false once anything has failed.
  bool flush();

  bool failed() const { return failed_; }
  // The errno of the failure, or 0.
  int error() const { return error_; }
  std::size_t capacity() const { return buffer_.size(); }

 private:
  std::FILE* file_;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace kestrio::platform
