#include "containers/InflateBudget.h"

#include <algorithm>

namespace kestrio::containers {

InflateBudget::InflateBudget(std::uint64_t inputSize, InflateLimits limits) {
  // The ratio's product is checked before it is formed: past maxBytes it
  // would change nothing.
  const bool ratioBinds = limits.ratio == 0 || inputSize <= limits.maxBytes / limits.ratio;
  limit_ = ratioBinds ? std::min(limits.maxBytes, inputSize * limits.ratio) : limits.maxBytes;
}

bool InflateBudget::spend(std::uint64_t bytes) {
  if (bytes > remaining()) return false;
  spent_ += bytes;
  return true;
}

}  // namespace kestrio::containers
