#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "extract/JpegMarkers.h"

namespace kestrio::testing {

// A marker alone: its prefix and its code.
inline std::vector<std::uint8_t> marker(jpeg::Marker code) { return {jpeg::kMarkerPrefix, code}; }

// A marker segment: the marker, its length (which counts itself) and body.
inline std::vector<std::uint8_t> segment(jpeg::Marker code, const std::vector<std::uint8_t>& body) {
  const std::size_t length = body.size() + 2;
  std::vector<std::uint8_t> bytes(4 + body.size());
  bytes[0] = jpeg::kMarkerPrefix;
  bytes[1] = code;
  bytes[2] = static_cast<std::uint8_t>(length >> 8);
  bytes[3] = static_cast<std::uint8_t>(length);
  std::copy(body.begin(), body.end(), bytes.begin() + 4);
  return bytes;
}

}  // namespace kestrio::testing
