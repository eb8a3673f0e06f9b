/*
 * Inflates a whole buffer through one Inflater, growing the output piece by piece until the data
 * ends, breaks or runs out, or the limit is reached.
 */
#include <algorithm>

#include "containers/Inflater.h"

namespace kestrio::containers {

std::optional<Inflated> inflateWhole(std::span<const std::uint8_t> deflated, Wrapping wrapping, std::size_t limit) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  constexpr std::size_t kLargestInput = std::size_t{1} << 30;
  Inflater inflater(wrapping);
  if (!inflater.ready()) return std::nullopt;
  Inflated out;
  while (out.bytes.size() < limit) {
    if (inflater.inputLeft() == 0 && !deflated.empty()) {
      const std::size_t given = std::min(deflated.size(), kLargestInput);
      inflater.give(deflated.first(given));
      deflated = deflated.subspan(given);
    }
    const std::size_t done = out.bytes.size();
    // The last piece is clipped to the limit: 2.5 MiB, when each round fills its piece, takes 1
    // MiB, 1 MiB and 0.5 MiB.
    out.bytes.resize(done + std::min(kPiece, limit - done));
    const Inflater::Step step = inflater.inflate(std::span(out.bytes).subspan(done));
    // Cuts the zeros that resize() put there and inflate() did not overwrite.
    out.bytes.resize(done + step.made);
    if (step.status == Inflater::Status::ended) {
      out.ended = true;
      break;
    }
    // Broken, or every byte given and nothing more comes of them.
    if (step.status != Inflater::Status::going || (step.made == 0 && inflater.inputLeft() == 0 && deflated.empty())) {
      break;
    }
  }
  // Broken or cut-off data still returns the bytes made so far, with `ended` false.
  return out;
}

}  // namespace kestrio::containers
