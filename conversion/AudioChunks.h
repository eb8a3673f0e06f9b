#pragma once

#include <cstdint>

namespace kestrio {

// The sound of a video: 16-bit PCM, its samples interleaved by channel.
struct AudioFormat {
  std::uint32_t sampleRate = 44100;  // 1 to kMaxSampleRate
  std::uint16_t channels = 2;        // 1 to kMaxChannels

  // What the stream's headers and chunk sizes can state in 32 bits.
  static constexpr std::uint32_t kMaxSampleRate = std::uint32_t{1} << 20;
  static constexpr std::uint16_t kMaxChannels = 255;

  std::uint16_t blockBytes() const { return static_cast<std::uint16_t>(2 * channels); }  // one sample of each channel
  bool operator==(const AudioFormat&) const = default;
};

// Where the sound goes: one chunk after every frame, holding the samples
// whose time falls within that frame as the file states it (the frame's
// whole microseconds), so the two streams never drift apart by more than a
// sample and every chunk's size follows from its frame's number alone.
class AudioChunks {
 public:
  AudioChunks(const AudioFormat& format, std::uint32_t microsPerFrame);

  // The samples (one per channel each) in the chunks before frame `frame`'s:
  // floor(frame × microsPerFrame × sampleRate / 1000000), exactly.
  std::uint64_t samplesBefore(std::uint64_t frame) const;
  std::uint64_t bytesBefore(std::uint64_t frame) const { return samplesBefore(frame) * format_.blockBytes(); }
  std::uint64_t samplesOf(std::uint64_t frame) const { return samplesBefore(frame + 1) - samplesBefore(frame); }
  std::uint64_t bytesOf(std::uint64_t frame) const { return samplesOf(frame) * format_.blockBytes(); }
  // No chunk holds more.
  std::uint64_t largestBytes() const { return (perFrame_ + (remainder_ > 0 ? 1 : 0)) * format_.blockBytes(); }

 private:
  AudioFormat format_;
  std::uint64_t perFrame_;   // whole samples in a frame's time
  std::uint64_t remainder_;  // and the rest, in millionths of a sample
};

}  // namespace kestrio
