#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrio::testing {

struct SampleBmp {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// Small valid files of every depth and layout the reader takes: 1, 4 and 8
// bits with full and short palettes, 16 bits plain (5-5-5) and with 5-6-5
// masks, 24 and 32 bits, and a palette after a 124-byte info header. Widths
// are odd so every row carries padding. Seeds for the fuzzer and the base
// of the corruption tests.
std::vector<SampleBmp> sampleBmps();

}  // namespace kestrio::testing
