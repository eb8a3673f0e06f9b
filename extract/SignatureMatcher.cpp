#include "extract/SignatureMatcher.h"

#include <cstring>

#include "extract/JpegMarkers.h"

namespace kestrio {

std::optional<std::size_t> SignatureMatcher::findSignatureEnd(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* const data = bytes.data();
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (matchState == 0) {
      // Only a first byte starts a match, so memchr may skip to the next one.
      const void* start = std::memchr(data + i, jpeg::kJfifSignature[0], bytes.size() - i);
      if (start == nullptr) return std::nullopt;
      i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(start) - data) + 1;
      matchState = 1;
    } else if (data[i] != jpeg::kJfifSignature[matchState]) {
      matchState = 0;  // the breaking byte is consumed, never a new start
      ++i;
    } else if (++matchState == jpeg::kJfifSignature.size()) {
      matchState = 0;
      return i;
    } else {
      ++i;
    }
  }
  return std::nullopt;
}

}  // namespace kestrio
