/*
 * Extends a running CRC-32 by a span of any length, fed to zlib in pieces of at most 1 GiB; an
 * empty span returns the value passed in.
 */
#include <zlib.h>

#include <algorithm>

#include "containers/Crc32.h"

namespace kestrio::containers {

std::uint32_t crc32Of(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  uLong value = crc;
  // zlib counts in unsigned int.
  while (!bytes.empty()) {
    const std::size_t piece = std::min<std::size_t>(bytes.size(), 1u << 30);
    value = crc32(value, bytes.data(), static_cast<uInt>(piece));
    bytes = bytes.subspan(piece);
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace kestrio::containers
