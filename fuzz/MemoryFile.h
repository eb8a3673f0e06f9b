#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/FuzzSupport.h"

namespace kestrio::fuzzing {

// A file that writes into memory, released on every path.
struct MemoryFile {
  char* bytes = nullptr;
  std::size_t size = 0;
  std::FILE* file = open_memstream(&bytes, &size);
  MemoryFile() = default;
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile() {
    if (file != nullptr) std::fclose(file);
    std::free(bytes);
  }
  // The bytes written, the file closed.
  std::vector<std::uint8_t> closed() {
    require(std::fclose(file) == 0, "the memory file closes");
    file = nullptr;
    return {bytes, bytes + size};
  }
};

}  // namespace kestrio::fuzzing
