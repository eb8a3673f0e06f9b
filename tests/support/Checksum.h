#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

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

// "size, 0x...u": a recorded output's length and checksum in one text, as
// the tests state them, so a failure prints what to record.
inline std::string sizeAndChecksum(std::span<const std::uint8_t> bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "%zu, 0x%016llXu", bytes.size(), static_cast<unsigned long long>(fnv1a64(bytes)));
  return text;
}

}  // namespace kestrio::testing
