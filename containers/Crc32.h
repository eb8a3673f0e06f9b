#pragma once

#include <cstdint>
#include <span>

namespace kestrio::containers {

// The CRC-32 that ZIP members carry (the polynomial of ISO 3309), continued
// from `crc` over `bytes`; 0 starts it. zlib's where the build has it, our
// own otherwise, so that stored members are checked without zlib too.
std::uint32_t crc32Of(std::uint32_t crc, std::span<const std::uint8_t> bytes);

}  // namespace kestrio::containers
