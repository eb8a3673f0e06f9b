// One extraction from a few MiB of varied bytes, its pictures compared with
// checksums recorded from the first, plain implementation: any change made
// for speed must leave every output byte as it was.
#include "KESTRIOPPTEXTRACT.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/BmpFileWriter.h"
#include "tests/support/Checksum.h"
#include "tests/support/ExtractTestSupport.h"
#include "tests/support/ScratchFolder.h"

namespace kestrio {
namespace {

using testing::Bytes;

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Bytes from a fixed linear congruential sequence, so the input never
// changes from run to run.
Bytes variedBytes(std::size_t count) {
  Bytes bytes(count);
  std::uint32_t state = 12345;
  for (std::uint8_t& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  return bytes;
}

void place(Bytes& input, std::size_t at, const Bytes& piece) {
  std::copy(piece.begin(), piece.end(), input.begin() + static_cast<std::ptrdiff_t>(at));
}

TEST(GoldenExtraction, WritesTheRecordedPictures) {
  Bytes input = variedBytes(3 * kMiB + 12345);
  // Pictures at the start, across the boundaries of blocks of many sizes,
  // back to back and at the very end, and a broken match across a boundary.
  for (const std::size_t start : {std::size_t{0}, std::size_t{4096 - 8}, std::size_t{65536 - 3}, kMiB - 7, kMiB + 500,
                                  2 * kMiB - 10, 2 * kMiB + 1000, 2 * kMiB + 1020, input.size() - 20}) {
    place(input, start, testing::jfifHeader());
  }
  place(input, 3 * kMiB - 2, testing::bytesOf(std::string("JJFIF\0", 6)));

  const testing::ScratchFolder scratch;
  const std::string inputPath = scratch.file("input.bin");
  testing::writeFileBytes(inputPath, input);
  std::filesystem::create_directory(scratch.file("out"));
  const std::wstring wideInput = testing::wideFromUtf8(inputPath);
  const std::wstring prefix = testing::wideFromUtf8(scratch.file("out/p"));
  ASSERT_EQ(ExtractPPT(wideInput.c_str(), prefix.c_str()), EXTRACTPPT_SUCCESS);

  std::string written;
  for (const auto& [name, bytes] : testing::filesIn(scratch.file("out"))) {
    char line[96];
    std::snprintf(line, sizeof line, "%s %zu %016llX\n", name.c_str(), bytes.size(),
                  static_cast<unsigned long long>(testing::fnv1a64(bytes)));
    written += line;
  }
  EXPECT_EQ(written,
            "p1.jpg 3158073 1802F33C2401335F\n"
            "p2.jpg 3153985 8A406FE29E48CAB8\n"
            "p3.jpg 3092540 361D3ABE27B39227\n"
            "p4.jpg 2109504 852E43BFF4A7F8A0\n"
            "p5.jpg 2108997 962DF8994BAC527A\n"
            "p6.jpg 1060931 0DC1BF6C716A113A\n"
            "p7.jpg 1059921 4C30B5861AADDE06\n"
            "p8.jpg 1059901 E9CC9E319AD7D94D\n"
            "p9.jpg 20 E2C7CBBE668BE0CC\n");
}

}  // namespace
}  // namespace kestrio
