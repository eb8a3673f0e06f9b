#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kestrio::cli {

// --length-from-audio: the fewest frames whose time holds all of `samples`
// (so the show ends within a frame after the music, which is never cut),
// less the fades, spread over the images' holds as evenly as whole frames
// allow: hold k is floor((k + 1) × H / n) - floor(k × H / n). Nullopt when
// the music is too short to give each image a frame of its own.
std::optional<std::vector<std::int32_t>> holdsForAudio(std::uint64_t samples, std::uint32_t sampleRate,
                                                       std::uint32_t microsPerFrame, std::size_t images,
                                                       std::int32_t fadeFrames);

}  // namespace kestrio::cli
