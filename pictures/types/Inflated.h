#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kestrio::pictures {

// How a picture format wraps its deflate stream: in zlib's header (Office's
// compressed metafiles) or in gzip's (EMZ and WMZ pictures).
enum class DeflateWrapping { zlib, gzip };

struct Inflation {
  std::vector<std::uint8_t> bytes;
  bool ended = false;  // the stream's end was reached, whole and unbroken
};

// `deflated` inflated to `most` bytes at the most, fewer where the data ends
// or breaks. The output grows with what inflates, so a size a header states
// costs nothing before the data comes.
Inflation inflated(std::span<const std::uint8_t> deflated, DeflateWrapping wrapping, std::size_t most);

}  // namespace kestrio::pictures
