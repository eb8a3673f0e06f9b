#include "conversion/AudioSamples.h"

#include <algorithm>
#include <vector>

namespace kestrio {
namespace {

// Bytes asked for at a time, as the output's buffer allows: a chunk of a
// long frame may hold millions of samples.
constexpr std::uint64_t kPieceBytes = 65536;

}  // namespace

bool writeAudioChunk(AviOutput& out, const AviStreamParams& params, std::int32_t frame, AudioSamples& samples) {
  writeAudioChunkHeader(out, params, frame);
  const std::uint16_t channels = params.audio->channels;
  std::uint64_t left = audioChunksOf(params).samplesOf(static_cast<std::uint64_t>(frame));
  // Claimed from the output's buffer, which holds a block of any channel count.
  const std::uint64_t pieceSamples = std::min<std::uint64_t>(kPieceBytes, out.capacity()) / params.audio->blockBytes();
  std::vector<std::int16_t> piece(std::min(left, pieceSamples) * channels);
  bool read = true;
  while (left > 0 && !out.failed()) {
    const std::uint64_t count = std::min(left, pieceSamples);
    const std::size_t values = static_cast<std::size_t>(count) * channels;
    if (read) read = samples.read(piece.data(), count);
    if (!read) std::fill_n(piece.data(), values, std::int16_t{0});
    // Little-endian on every host.
    const std::span<std::uint8_t> bytes = out.claim(2 * values);
    for (std::size_t v = 0; v < values; ++v) {
      const auto sample = static_cast<std::uint16_t>(piece[v]);
      bytes[2 * v] = static_cast<std::uint8_t>(sample);
      bytes[2 * v + 1] = static_cast<std::uint8_t>(sample >> 8);
    }
    left -= count;
  }
  return read;
}

}  // namespace kestrio
