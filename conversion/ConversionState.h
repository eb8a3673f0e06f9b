#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrio {

// What one conversion works from. Every call makes its own and keeps it to
// itself, so calls from several threads at once never meet. The frame's
// size and rate, once known, are the file's: they live in AviStreamParams.
struct ConversionState {
  std::int32_t inBetweenCount = 1;  // frames per listed image when a next one follows
  std::vector<std::string> imageNames;
};

}  // namespace kestrio
