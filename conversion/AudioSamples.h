#pragma once

#include <cstdint>

#include "conversion/AudioChunks.h"
#include "conversion/AviWriter.h"

namespace kestrio {

// The sound that a video carries beside its frames, handed over in file
// order and exactly as long as the video: the source decides what fills or
// ends it (silence, a fade-out). The library's files have none.
class AudioSamples {
 public:
  virtual ~AudioSamples() = default;

  virtual AudioFormat format() const = 0;
  // Before the first read: the file holds `samples` in all.
  virtual void start(std::uint64_t samples) = 0;
  // The next `samples` (one per channel each), interleaved by channel;
  // false when the source could not give them.
  virtual bool read(std::int16_t* to, std::uint64_t samples) = 0;
};

// The sound's chunk that follows frame `frame`, header and samples; false,
// having written a whole chunk of silence, when the source failed.
bool writeAudioChunk(AviOutput& out, const AviStreamParams& params, std::int32_t frame, AudioSamples& samples);

}  // namespace kestrio
