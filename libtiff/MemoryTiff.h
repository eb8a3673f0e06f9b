#pragma once

#include <tiffio.h>

#include <cstdarg>
#include <cstdint>
#include <span>

namespace kestrio::libtiff {

// A TIFF file in memory, opened by libtiff through read callbacks (never a
// mapping), its errors and warnings kept from standard error: each tool says
// itself what it makes of a damaged file. The bytes are held by reference
// and outlive it; it stays where it is made, since libtiff holds its address.
class MemoryTiff {
 public:
  // `name` is the file's name in libtiff's messages; a `largestAllocation`
  // above 0 holds each of libtiff's allocations to it.
  MemoryTiff(std::span<const std::uint8_t> bytes, const char* name, tmsize_t largestAllocation = 0);
  ~MemoryTiff();
  MemoryTiff(const MemoryTiff&) = delete;
  MemoryTiff& operator=(const MemoryTiff&) = delete;

  // The open file; null where libtiff could not open it.
  TIFF* tiff() const { return tiff_; }
  // Whether libtiff has reported an error since the opening.
  bool failed() const { return failed_; }
  // Its first error, "" where it has reported none.
  const char* firstError() const { return error_; }

 private:
  static tmsize_t read(thandle_t handle, void* into, tmsize_t count);
  static toff_t seek(thandle_t handle, toff_t offset, int whence);
  static toff_t size(thandle_t handle);
  static int keepError(TIFF*, void* handle, const char*, const char* format, va_list arguments);

  std::span<const std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
  bool failed_ = false;
  char error_[256] = "";  // kept without allocating in libtiff's callback
  TIFF* tiff_ = nullptr;
};

}  // namespace kestrio::libtiff
