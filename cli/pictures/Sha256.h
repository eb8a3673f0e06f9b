#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kestrio::pictures {

// The SHA-256 digest of `bytes` (FIPS 180-4) in lower-case hexadecimal, as
// sha256sum prints it.
std::string sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace kestrio::pictures
