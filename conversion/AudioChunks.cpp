#include "conversion/AudioChunks.h"

namespace kestrio {
namespace {

constexpr std::uint64_t kMicrosPerSecond = 1000000;

}  // namespace

AudioChunks::AudioChunks(const AudioFormat& format, std::uint32_t microsPerFrame) : format_(format) {
  // Below 2^52: 32 bits of microseconds times at most 2^20 samples a second.
  const std::uint64_t perFrameMillionths = std::uint64_t{microsPerFrame} * format.sampleRate;
  perFrame_ = perFrameMillionths / kMicrosPerSecond;
  remainder_ = perFrameMillionths % kMicrosPerSecond;
}

// Split in whole samples and millionths so that no product leaves 64 bits
// for any frame number a file can hold (below 2^31).
std::uint64_t AudioChunks::samplesBefore(std::uint64_t frame) const {
  return frame * perFrame_ + frame * remainder_ / kMicrosPerSecond;
}

}  // namespace kestrio
