#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrio {

// What one conversion works from. Every call makes its own and keeps it to
// itself, so calls from several threads at once never meet.
struct ConversionState {
  std::int32_t inBetweenCount = 1;  // frames per listed image when a next one follows
  std::int32_t frameWidth = 1;      // the first image's size
  std::int32_t frameHeight = 1;
  std::int32_t imageCount = 0;
  std::vector<std::string> imageNames;
  double frameRate = -1.0;  // frames per second; none yet
};

}  // namespace kestrio
