#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace kestrio::platform {

// Keeps a long output from growing the page cache by its whole length: past
// its first GiB, each piece that reaches the file goes to the disk at once
// and its pages are dropped once written, 32 MiB behind, so the system
// reuses the same pages instead of preparing fresh ones for every MiB, which
// on some systems costs more than the write (docs/performance.md). Regular
// files on Linux only; elsewhere, and for pipes, it does nothing.
class WriteBehind {
 public:
  explicit WriteBehind(std::FILE* file);

  // `count` more bytes reached the file, after those before.
  void handed(std::size_t count);

 private:
  int descriptor_ = -1;            // -1: nothing to do
  std::uint64_t position_ = 0;     // where the next byte goes
  std::uint64_t writtenFrom_ = 0;  // bytes before this are on their way to the disk
  std::uint64_t droppedUpTo_ = 0;  // bytes before this are on the disk, their pages dropped
};

}  // namespace kestrio::platform
