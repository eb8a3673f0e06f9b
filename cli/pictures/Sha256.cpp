/*
 * Computes the digest of input that is already whole in memory. sha256Hex runs compress on each
 * full 64-byte block, then on one or two padded blocks built from what is left, and prints the
 * eight state words. The blocks must go through in order, since each call of compress starts from
 * the state the one before left.
 */
#include "cli/pictures/Sha256.h"

#include <array>
#include <cstdio>

namespace kestrio::pictures {
namespace {

constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// `bits` must lie between 1 and 31: 0 would shift a 32-bit value by 32, which is undefined.
constexpr std::uint32_t rotateRight(std::uint32_t value, int bits) { return value >> bits | value << (32 - bits); }

void compress(std::array<std::uint32_t, 8>& state, const std::uint8_t* block) {
  std::array<std::uint32_t, 64> schedule{};
  for (int index = 0; index < 16; ++index) {
    // Words are big-endian. Only the first byte needs the cast: promoted to int, a byte of 0x80 or
    // more shifted by 24 would reach the sign bit.
    schedule[index] = static_cast<std::uint32_t>(block[4 * index]) << 24 | block[4 * index + 1] << 16 |
                      block[4 * index + 2] << 8 | block[4 * index + 3];
  }
  for (int index = 16; index < 64; ++index) {
    const std::uint32_t early = schedule[index - 15];
    const std::uint32_t late = schedule[index - 2];
    const std::uint32_t sigma0 = rotateRight(early, 7) ^ rotateRight(early, 18) ^ (early >> 3);
    const std::uint32_t sigma1 = rotateRight(late, 17) ^ rotateRight(late, 19) ^ (late >> 10);
    schedule[index] = schedule[index - 16] + sigma0 + schedule[index - 7] + sigma1;
  }
  // The rounds work on copies, because the old state is added to their result at the end.
  auto [a, b, c, d, e, f, g, h] = state;
  for (int index = 0; index < 64; ++index) {
    const std::uint32_t sum1 = rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25);
    const std::uint32_t choice = (e & f) ^ (~e & g);
    const std::uint32_t first = h + sum1 + choice + kRoundConstants[index] + schedule[index];
    const std::uint32_t sum0 = rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22);
    const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const std::uint32_t second = sum0 + majority;
    // The order from h up to a lets each variable take its neighbour's value before that one is
    // overwritten.
    h = g;
    g = f;
    f = e;
    e = d + first;
    d = c;
    c = b;
    b = a;
    a = first + second;
  }
  const std::array<std::uint32_t, 8> worked = {a, b, c, d, e, f, g, h};
  for (int index = 0; index < 8; ++index) state[index] += worked[index];
}

}  // namespace

std::string sha256Hex(std::span<const std::uint8_t> bytes) {
  std::array<std::uint32_t, 8> state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  const std::size_t whole = bytes.size() / 64 * 64;
  for (std::size_t offset = 0; offset < whole; offset += 64) compress(state, bytes.data() + offset);
  // The rest, a one bit, zeros, and the length in bits: one block or two.
  std::array<std::uint8_t, 128> tail{};
  const std::size_t rest = bytes.size() - whole;
  for (std::size_t index = 0; index < rest; ++index) tail[index] = bytes[whole + index];
  tail[rest] = 0x80;
  // The marker and the 8 length bytes need 9 bytes after the rest: 55 left over fill one block
  // exactly, 56 need a second. Empty input gives one block.
  const std::size_t tailBlocks = rest < 56 ? 1 : 2;
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
  for (int index = 0; index < 8; ++index) {
    // The length goes big-endian into the last 8 bytes: for 3 input bytes, bits is 24, so byte 63
    // becomes 0x18 and bytes 56 to 62 are 0.
    tail[tailBlocks * 64 - 1 - index] = static_cast<std::uint8_t>(bits >> (8 * index));
  }
  for (std::size_t block = 0; block < tailBlocks; ++block) compress(state, tail.data() + 64 * block);
  std::string hex;
  for (const std::uint32_t word : state) {
    char digits[9];
    // Zero padding keeps each word at eight digits, so the result has 64 characters.
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(word));
    hex += digits;
  }
  return hex;
}

}  // namespace kestrio::pictures
