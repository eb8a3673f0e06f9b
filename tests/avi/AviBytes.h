#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/BufferedOutput.h"

namespace kestrio::testing {

inline std::uint32_t u32At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return bytes.at(offset) | (bytes.at(offset + 1) << 8) | (bytes.at(offset + 2) << 16) |
         (std::uint32_t{bytes.at(offset + 3)} << 24);
}

inline std::uint16_t u16At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes.at(offset) | (bytes.at(offset + 1) << 8));
}

inline std::string fourCCAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.begin() + static_cast<std::ptrdiff_t>(offset + 4));
}

// The data bytes of frame `index` in an AVI file with frames of `frameBytes`.
inline std::vector<std::uint8_t> frameAt(const std::vector<std::uint8_t>& avi, std::size_t index, std::size_t frameBytes) {
  const std::size_t start = 224 + index * (8 + frameBytes) + 8;
  return {avi.begin() + static_cast<std::ptrdiff_t>(start), avi.begin() + static_cast<std::ptrdiff_t>(start + frameBytes)};
}

// What the writer puts out through a buffer into a temporary file.
inline std::vector<std::uint8_t> bytesWrittenBy(const std::function<void(platform::BufferedOutput&)>& write) {
  std::FILE* file = std::tmpfile();
  {
    platform::BufferedOutput out(file, 4096);
    write(out);
    out.flush();
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::ftell(file)));
  std::rewind(file);
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  bytes.resize(got);
  std::fclose(file);
  return bytes;
}

}  // namespace kestrio::testing
