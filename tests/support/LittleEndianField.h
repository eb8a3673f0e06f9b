#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kestrio::testing {

// A little-endian field as the reader sees it: bytes past the end are zero.
inline std::uint32_t fieldAt(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width = 4) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width && offset + i < bytes.size(); ++i) {
    value |= std::uint32_t{bytes[offset + i]} << (8 * i);
  }
  return value;
}

}  // namespace kestrio::testing
