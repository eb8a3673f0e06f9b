#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kestrio {

// A JFIF picture begins 10 bytes before the signature's zero byte: FF D8
// (start of image), FF E0 (APP0), the two-byte segment length, "JFIF".
inline constexpr std::int64_t kZeroByteDistance = 10;

// Finds signatures in a stream of bytes handed over in pieces of any size.
// A byte that breaks a partial match is consumed and never begins a new one,
// so 4A 4A 46 49 46 00 holds no match.
class SignatureMatcher {
 public:
  // Consumes bytes up to and including the zero byte of the first signature
  // that ends in `bytes` and returns that byte's index; consumes them all and
  // returns nothing when none ends there.
  std::optional<std::size_t> findSignatureEnd(std::span<const std::uint8_t> bytes);

 private:
  // How many leading signature bytes the latest bytes have matched.
  std::size_t matchState = 0;
};

}  // namespace kestrio
