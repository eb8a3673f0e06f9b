#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <variant>

#include <sndfile.h>

#include "conversion/AudioSamples.h"

namespace kestrio::cli {

// A sound file read through libsndfile (WAV, FLAC, Ogg Vorbis, MP3 and the
// rest it knows) as 16-bit samples, its rate and channels kept, made as long
// as the video: a longer one is cut at the video's end with a half-second
// fade-out, a shorter one is followed by silence.
class AudioTrack final : public AudioSamples {
 public:
  // Opens `path`. A format whose length libsndfile only estimates (MP3) or
  // cannot tell is decoded once into an unnamed temporary file in
  // `scratchFolder` (empty: the system's), so the length is exact before the
  // video's first byte. Gives the reason as text when it cannot.
  static std::variant<std::unique_ptr<AudioTrack>, std::string> open(const std::string& path,
                                                                     const std::string& scratchFolder);
  ~AudioTrack() override;
  AudioTrack(const AudioTrack&) = delete;
  AudioTrack& operator=(const AudioTrack&) = delete;

  // The samples of the file itself, one per channel each.
  std::uint64_t sampleCount() const { return sourceSamples_; }
  // Why a read failed, once one has.
  const std::string& failure() const { return failure_; }

  AudioFormat format() const override { return format_; }
  void start(std::uint64_t samples) override;
  bool read(std::int16_t* to, std::uint64_t samples) override;

 private:
  AudioTrack() = default;
  bool readSource(std::int16_t* to, std::uint64_t samples);
  void fadeOut(std::int16_t* samples, std::uint64_t count) const;

  SNDFILE* sound_ = nullptr;      // null once decoded
  std::FILE* decoded_ = nullptr;  // the decoded samples, host byte order
  AudioFormat format_;
  std::uint64_t sourceSamples_ = 0;
  std::uint64_t videoSamples_ = 0;
  std::uint64_t fadeSamples_ = 0;  // at the video's end, when the sound is cut there
  std::uint64_t position_ = 0;     // samples handed over
  std::string failure_;
};

}  // namespace kestrio::cli
