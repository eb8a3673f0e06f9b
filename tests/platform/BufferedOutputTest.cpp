#include "platform/BufferedOutput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace kestrio::platform {
namespace {

std::vector<std::uint8_t> pattern(std::size_t count, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

std::vector<std::uint8_t> contentOf(std::FILE* file) {
  std::vector<std::uint8_t> bytes;
  std::rewind(file);
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) bytes.push_back(static_cast<std::uint8_t>(c));
  return bytes;
}

// Small writes, zeros and blocks around and far past the buffer's size,
// after a buffer that is empty, partly or nearly full: the file gets every
// byte in order, whichever of them went out without a copy.
TEST(BufferedOutputTest, WritesEveryByteInOrderWhateverTheBlockSizes) {
  constexpr std::size_t kCapacity = BufferedOutput::kMinimumCapacity;
  struct Case {
    std::size_t before;
    std::size_t block;
    std::size_t zerosAfter;
  };
  const Case cases[] = {
      {0, 1, 0},
      {0, kCapacity, 0},
      {0, kCapacity + 1, 3},
      {0, 5 * kCapacity, 0},
      {1, kCapacity - 1, 0},
      {1, kCapacity, kCapacity},
      {kCapacity - 1, 3 * kCapacity + 2, 1},
      {100, 7 * kCapacity + 100, 2 * kCapacity + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " then " << c.block << " then " << c.zerosAfter << " zeros");
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const std::vector<std::uint8_t> before = pattern(c.before, 1);
    const std::vector<std::uint8_t> block = pattern(c.block, 2);
    {
      BufferedOutput out(file, kCapacity);
      out.write(before.data(), before.size());
      out.write(block.data(), block.size());
      out.writeZeros(c.zerosAfter);
      out.write(before.data(), before.size());
      EXPECT_TRUE(out.flush());
    }
    std::vector<std::uint8_t> expected = before;
    expected.insert(expected.end(), block.begin(), block.end());
    expected.insert(expected.end(), c.zerosAfter, 0);
    expected.insert(expected.end(), before.begin(), before.end());
    EXPECT_EQ(contentOf(file), expected);
    std::fclose(file);
  }
}

}  // namespace
}  // namespace kestrio::platform
