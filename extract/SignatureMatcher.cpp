#include "extract/SignatureMatcher.h"

namespace kestrio {

std::optional<std::size_t> SignatureMatcher::findSignatureEnd(
    std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != kSignature[matchState]) {
      matchState = 0;
    } else if (++matchState == kSignature.size()) {
      matchState = 0;
      return i;
    }
  }
  return std::nullopt;
}

}  // namespace kestrio
