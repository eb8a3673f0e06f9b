#pragma once

#include <cstdint>

namespace kestrio::containers {

// How far an input's archives may inflate: at most `ratio` bytes for each
// byte of the input, and never more than `maxBytes` in all.
struct InflateLimits {
  std::uint64_t ratio = 1000;
  std::uint64_t maxBytes = std::uint64_t{4} << 30;
};

// The inflated bytes an input has left. One budget serves the input's
// archive and every archive nested in it: the caller hands the same object
// down, so nesting multiplies nothing.
class InflateBudget {
 public:
  InflateBudget(std::uint64_t inputSize, InflateLimits limits = {});

  std::uint64_t limit() const { return limit_; }
  std::uint64_t spent() const { return spent_; }
  std::uint64_t remaining() const { return limit_ - spent_; }
  // Takes `bytes` from what is left; false, and nothing taken, when too few are.
  bool spend(std::uint64_t bytes);

 private:
  std::uint64_t limit_;
  std::uint64_t spent_ = 0;
};

}  // namespace kestrio::containers
