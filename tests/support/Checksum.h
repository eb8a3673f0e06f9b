#pragma once

#include <cstdint>
#include <span>

namespace kestrio::testing {

// FNV-1a, 64 bits: enough to tell any changed byte of a recorded output.
inline std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (const std::uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001B3u;
  }
  return hash;
}

}  // namespace kestrio::testing
