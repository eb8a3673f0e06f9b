#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace kestrio::pictures {

using Sha256Digest = std::array<std::uint8_t, 32>;

// SHA-256 (FIPS 180-4) of bytes given in one piece or many.
class Sha256 {
 public:
  Sha256();
  void add(std::span<const std::uint8_t> bytes);
  Sha256Digest finish();

 private:
  void compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> block_{};
  std::size_t filled_ = 0;
  std::uint64_t length_ = 0;
};

Sha256Digest sha256(std::span<const std::uint8_t> bytes);

// Lower-case hexadecimal, as sha256sum prints it.
std::string hexText(const Sha256Digest& digest);

}  // namespace kestrio::pictures
