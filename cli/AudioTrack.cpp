#include "cli/AudioTrack.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include <unistd.h>

#include "cli/SystemText.h"

namespace kestrio::cli {
namespace {

// Samples decoded at a time.
constexpr sf_count_t kPieceSamples = 8192;
// The longest sound taken: far beyond any show, and within the arithmetic
// that spreads the holds over it.
constexpr std::uint64_t kMaxSamples = std::uint64_t{1} << 40;

// A file of its own that no one else can open and that goes away with it:
// created in `folder` and unlinked at once.
std::FILE* unnamedFile(const std::string& folder) {
  if (folder.empty()) return std::tmpfile();
  std::string name = folder + "/.bmp2avi-sound-XXXXXX";
  const int descriptor = mkstemp(name.data());
  if (descriptor < 0) return nullptr;
  unlink(name.c_str());
  std::FILE* file = fdopen(descriptor, "w+b");
  if (file == nullptr) close(descriptor);
  return file;
}

// libsndfile's MP3 length is an estimate from the first frames' headers;
// an unseekable source or a length it does not know is decoded first too.
bool lengthUnsure(const SF_INFO& info) {
  return (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG || info.frames <= 0 || info.frames == SF_COUNT_MAX ||
         !info.seekable;
}

}  // namespace

std::variant<std::unique_ptr<AudioTrack>, std::string> AudioTrack::open(const std::string& path,
                                                                        const std::string& scratchFolder) {
  std::unique_ptr<AudioTrack> track(new AudioTrack);
  SF_INFO info{};
  track->sound_ = sf_open(path.c_str(), SFM_READ, &info);
  if (track->sound_ == nullptr) return std::string(sf_strerror(nullptr));
  if (info.samplerate < 1 || static_cast<std::uint32_t>(info.samplerate) > AudioFormat::kMaxSampleRate) {
    return "its sample rate of " + std::to_string(info.samplerate) + " Hz is beyond what an AVI states (1 to " +
           std::to_string(AudioFormat::kMaxSampleRate) + ")";
  }
  if (info.channels < 1 || info.channels > AudioFormat::kMaxChannels) {
    return "its " + std::to_string(info.channels) + " channels are more than an AVI's 16-bit sound holds (at most " +
           std::to_string(AudioFormat::kMaxChannels) + ")";
  }
  track->format_ = AudioFormat{static_cast<std::uint32_t>(info.samplerate), static_cast<std::uint16_t>(info.channels)};
  // Float sources (Vorbis, MP3) reach the full 16-bit range, clipped rather than wrapped.
  sf_command(track->sound_, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
  sf_command(track->sound_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  if (!lengthUnsure(info)) {
    track->sourceSamples_ = static_cast<std::uint64_t>(info.frames);
  } else {
    track->decoded_ = unnamedFile(scratchFolder);
    if (track->decoded_ == nullptr) return "cannot make a temporary file to decode it: " + systemText(errno);
    std::vector<std::int16_t> piece(static_cast<std::size_t>(kPieceSamples) * info.channels);
    sf_count_t got;
    while ((got = sf_readf_short(track->sound_, piece.data(), kPieceSamples)) > 0) {
      const std::size_t values = static_cast<std::size_t>(got) * info.channels;
      if (std::fwrite(piece.data(), sizeof(std::int16_t), values, track->decoded_) != values) {
        return "cannot decode it into a temporary file: " + systemText(errno);
      }
      track->sourceSamples_ += static_cast<std::uint64_t>(got);
    }
    if (sf_error(track->sound_) != SF_ERR_NO_ERROR) return std::string(sf_strerror(track->sound_));
    if (std::fflush(track->decoded_) != 0 || std::fseek(track->decoded_, 0, SEEK_SET) != 0) {
      return "cannot decode it into a temporary file: " + systemText(errno);
    }
    sf_close(track->sound_);
    track->sound_ = nullptr;
  }
  if (track->sourceSamples_ > kMaxSamples) return "it is longer than any video this tool writes";
  return track;
}

AudioTrack::~AudioTrack() {
  if (sound_ != nullptr) sf_close(sound_);
  if (decoded_ != nullptr) std::fclose(decoded_);
}

void AudioTrack::start(std::uint64_t samples) {
  videoSamples_ = samples;
  position_ = 0;
  // Cut: the last half second fades out, or the whole video when shorter.
  fadeSamples_ = sourceSamples_ > samples ? std::min<std::uint64_t>(samples, format_.sampleRate / 2) : 0;
}

bool AudioTrack::readSource(std::int16_t* to, std::uint64_t samples) {
  if (decoded_ != nullptr) {
    const std::size_t values = static_cast<std::size_t>(samples) * format_.channels;
    if (std::fread(to, sizeof(std::int16_t), values, decoded_) == values) return true;
    failure_ = std::ferror(decoded_) ? "reading its decoded samples back failed: " + systemText(errno)
                                     : std::string("its decoded samples ended early");
    return false;
  }
  const auto got = sf_readf_short(sound_, to, static_cast<sf_count_t>(samples));
  if (got == static_cast<sf_count_t>(samples)) return true;
  failure_ = sf_error(sound_) != SF_ERR_NO_ERROR
                 ? std::string(sf_strerror(sound_))
                 : "it ended after " + std::to_string(position_ + std::max<sf_count_t>(got, 0)) + " of the " +
                       std::to_string(sourceSamples_) + " samples it states";
  return false;
}

bool AudioTrack::read(std::int16_t* to, std::uint64_t samples) {
  const std::uint64_t fromSource = position_ < sourceSamples_ ? std::min(samples, sourceSamples_ - position_) : 0;
  if (fromSource > 0 && !readSource(to, fromSource)) return false;
  std::fill(to + fromSource * format_.channels, to + samples * format_.channels, std::int16_t{0});
  fadeOut(to, samples);
  position_ += samples;
  return true;
}

// Each sample of the last fadeSamples_ times (samples left) / fadeSamples_,
// in whole numbers: from full strength down to one step above silence.
void AudioTrack::fadeOut(std::int16_t* samples, std::uint64_t count) const {
  if (fadeSamples_ == 0) return;
  const std::uint64_t fadeStart = videoSamples_ - fadeSamples_;
  for (std::uint64_t i = std::max(position_, fadeStart); i < position_ + count; ++i) {
    const auto left = static_cast<std::int64_t>(videoSamples_ - i);
    std::int16_t* sample = samples + (i - position_) * format_.channels;
    for (std::uint16_t c = 0; c < format_.channels; ++c) {
      sample[c] = static_cast<std::int16_t>(sample[c] * left / static_cast<std::int64_t>(fadeSamples_));
    }
  }
}

}  // namespace kestrio::cli
