#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "tests/support/LittleEndianField.h"
#include "tests/support/ScratchFolder.h"

namespace kestrio::fuzzing {

using Bytes = std::span<const std::uint8_t>;

// A broken invariant is a finding: say which, and stop as a crash would.
inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

// One folder per process, so parallel fuzzing jobs never share files.
inline const testing::ScratchFolder& scratch() {
  static const testing::ScratchFolder folder;
  return folder;
}

inline void writeFile(const std::string& path, Bytes bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  require(file != nullptr, "the scratch file can be created");
  require(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(), "the scratch file is written");
  require(std::fclose(file) == 0, "the scratch file is closed");
}

using testing::fieldAt;

// A header of a grid that is accepted but costs more than this many pixels
// is valid behaviour (up to 4 GiB) and only slows the search; the fuzzer
// skips it. Grids the reader refuses by size are still explored.
inline bool claimsCostlyGrid(Bytes bmp, std::int64_t affordablePixels) {
  const auto width = static_cast<std::int32_t>(fieldAt(bmp, 18));
  const auto height = static_cast<std::int32_t>(fieldAt(bmp, 22));
  if (width <= 0 || height <= 0) return false;
  const std::int64_t pixels = std::int64_t{width} * height;
  return pixels > affordablePixels && pixels <= (std::int64_t{1} << 30);
}

}  // namespace kestrio::fuzzing
