#pragma once

#include <cstdint>

namespace kestrio {

// The width and height of a frame, or of a picture as a frame takes it;
// never below 1 x 1.
struct FrameSize {
  std::int32_t width = 1;
  std::int32_t height = 1;

  friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

}  // namespace kestrio
