#include "cli/AudioLength.h"

#include <limits>

namespace kestrio::cli {

std::optional<std::vector<std::int32_t>> holdsForAudio(std::uint64_t samples, std::uint32_t sampleRate,
                                                       std::uint32_t microsPerFrame, std::size_t images,
                                                       std::int32_t fadeFrames) {
  if (images == 0) return std::nullopt;
  // Frames F with F × microsPerFrame × rate / 10^6 >= samples, the least
  // such; the caller keeps samples below 2^40, so nothing leaves 64 bits
  // (2^40 × 10^6 < 2^60).
  const std::uint64_t millionthsPerFrame = std::uint64_t{microsPerFrame} * sampleRate;
  const std::uint64_t frames = (samples * 1000000 + millionthsPerFrame - 1) / millionthsPerFrame;
  if (frames > std::uint64_t{std::numeric_limits<std::int32_t>::max()}) return std::nullopt;  // more than a file holds
  const std::uint64_t fades = std::uint64_t{static_cast<std::uint32_t>(fadeFrames)} * (images - 1);
  if (frames < fades + images) return std::nullopt;
  const std::uint64_t holds = frames - fades;
  std::vector<std::int32_t> perImage(images);
  for (std::size_t k = 0; k < images; ++k) {
    perImage[k] = static_cast<std::int32_t>((k + 1) * holds / images - k * holds / images);
  }
  return perImage;
}

}  // namespace kestrio::cli
