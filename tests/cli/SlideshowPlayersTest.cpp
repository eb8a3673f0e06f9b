// A slideshow with music as the players people use decode it, headless:
// every frame, and the sound's samples as long as the frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/AviFileLayout.h"
#include "conversion/OpenDmlLayout.h"
#include "tests/conversion/ConversionFixture.h"
#include "tests/support/AviWithSound.h"
#include "tests/support/Processes.h"

namespace kestrio {
namespace {

using testing::runCommand;
using testing::shellQuoted;

// Rows of whole 4-byte words, so that no player pads or unpads them.
constexpr std::int32_t kWidth = 64;
constexpr std::int32_t kHeight = 48;
constexpr std::uint64_t kFrameBytes = std::uint64_t{kWidth} * kHeight * 3;
constexpr AudioFormat kSound{44100, 2};
constexpr std::uint64_t kFrameSamples = 44100 / 25;

// Sample i of channel c: both bytes change from sample to sample, and the
// channels differ.
std::int16_t sampleOf(std::uint64_t i, std::uint64_t c) {
  return static_cast<std::int16_t>(static_cast<std::int32_t>((i * 7919 + c * 104729) % 65536) - 32768);
}

// The first `samples` of sampleOf's sound, then silence.
class PatternSound final : public AudioSamples {
 public:
  explicit PatternSound(std::uint64_t samples) : samples_(samples) {}
  AudioFormat format() const override { return kSound; }
  void start(std::uint64_t) override {}
  bool read(std::int16_t* to, std::uint64_t samples) override {
    for (std::uint64_t end = next_ + samples; next_ < end; ++next_) {
      for (std::uint16_t c = 0; c < kSound.channels; ++c) *to++ = next_ < samples_ ? sampleOf(next_, c) : 0;
    }
    return true;
  }

 private:
  std::uint64_t samples_;
  std::uint64_t next_ = 0;
};

// How a player decodes a file with one command, writing {sound} as raw
// 16-bit samples and {frames} as raw 24-bit pixels; `ready` succeeds where
// the player and the parts the command needs are installed and can run.
struct Player {
  const char* name;
  std::string ready;
  std::string command;
};

std::vector<Player> players() {
  // VLC refuses to run as root; in a user namespace of its own it is not.
  const std::string vlc =
      "$(test \"$(id -u)\" = 0 && echo unshare --user --map-user=1 --map-group=1) cvlc -q --play-and-exit ";
  return {
      {"ffmpeg", "command -v ffmpeg",
       "ffmpeg -v error -nostdin -y -i {in} -map 0:a -f s16le {sound} -map 0:v -f rawvideo -pix_fmt bgr24 {frames}"},
      {"GStreamer", "for e in avidemux audioconvert videoconvert; do gst-inspect-1.0 $e || exit 1; done",
       "gst-launch-1.0 -q filesrc location={in} ! avidemux name=d d.audio_0 ! queue ! audioconvert ! "
       "audio/x-raw,format=S16LE ! filesink location={sound} d.video_0 ! queue ! videoconvert ! "
       "video/x-raw,format=BGR ! filesink location={frames}"},
      {"mpv", "command -v mpv",
       "mpv --no-config --really-quiet --untimed --vo=null --ao=pcm --ao-pcm-waveheader=no --ao-pcm-file={sound} {in} "
       "&& mpv --no-config --really-quiet --no-audio --of=rawvideo --ovc=rawvideo --o={frames} {in}"},
      {"VLC", "command -v cvlc && " + vlc + "--list | grep -q stream_out_transcode",
       vlc + "--no-sout-video {in} --sout '#transcode{acodec=s16l}:std{access=file,mux=raw,dst={sound}}' && " + vlc +
           "--no-sout-audio {in} --sout '#transcode{vcodec=RV24}:std{access=file,mux=raw,dst={frames}}'"},
  };
}

std::string replaced(std::string text, const std::string& name, const std::string& value) {
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
    text.replace(at, name.size(), value);
  }
  return text;
}

class SlideshowPlayers : public testing::ConversionFixture {
 protected:
  // A WAV of sampleOf's first `samples`.
  std::string music(std::uint64_t samples) {
    std::vector<std::uint8_t> wav;
    const auto put = [&wav](std::uint64_t value, int bytes) {
      for (int k = 0; k < bytes; ++k) wav.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
    };
    const std::uint64_t dataBytes = samples * kSound.blockBytes();
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    put(36 + dataBytes, 4);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);
    put(kSound.channels, 2);
    put(kSound.sampleRate, 4);
    put(std::uint64_t{kSound.sampleRate} * kSound.blockBytes(), 4);
    put(kSound.blockBytes(), 2);
    put(16, 2);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    put(dataBytes, 4);
    for (std::uint64_t i = 0; i < samples; ++i) {
      for (std::uint16_t c = 0; c < kSound.channels; ++c) put(static_cast<std::uint16_t>(sampleOf(i, c)), 2);
    }
    const std::string file = path("music.wav");
    testing::writeFileBytes(file, wav);
    return file;
  }

  // Each installed player decodes `avi`: all `frames`, alike, and the sound's
  // samples, the first `sounding` of them the music's and silence after,
  // as long as the frames within one frame's time (VLC ends every file's
  // sound early, a plain WAV's too: here by 25 ms).
  void expectEveryPlayerPlays(const std::string& avi, std::uint64_t frames, std::uint64_t sounding) {
    std::vector<std::string> missing;
    std::vector<std::uint8_t> firstPixels;
    for (const Player& player : players()) {
      if (runCommand("(" + player.ready + ") >/dev/null 2>&1").exitStatus != 0) {
        missing.push_back(player.name);
        continue;
      }
      SCOPED_TRACE(player.name);
      const std::string sound = path(std::string(player.name) + ".s16");
      const std::string pictures = path(std::string(player.name) + ".bgr");
      std::string command = replaced(player.command, "{in}", shellQuoted(avi));
      command = replaced(replaced(command, "{sound}", sound), "{frames}", pictures);
      const auto result = runCommand(command + " 2>&1");
      if (result.exitStatus != 0) {
        ADD_FAILURE() << command << "\n" << result.output;
        continue;
      }
      const auto pixels = testing::readFileBytes(pictures);
      EXPECT_EQ(pixels.size() % kFrameBytes, 0u);
      EXPECT_EQ(pixels.size() / kFrameBytes, frames);
      // The same pictures as the first player, ffmpeg, shows.
      if (firstPixels.empty()) firstPixels = pixels;
      EXPECT_TRUE(pixels == firstPixels) << "the pictures differ from the first player's";
      const auto bytes = testing::readFileBytes(sound);
      const std::uint64_t samples = bytes.size() / kSound.blockBytes();
      EXPECT_EQ(bytes.size() % kSound.blockBytes(), 0u);
      EXPECT_LE(samples, (frames + 1) * kFrameSamples) << "more sound than frames";
      EXPECT_GE(samples + kFrameSamples, frames * kFrameSamples) << "less sound than frames";
      std::uint64_t k = 0;
      while (k < samples * kSound.channels) {
        const std::uint64_t i = k / kSound.channels;
        const auto got = static_cast<std::int16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8);
        if (got != (i < sounding ? sampleOf(i, k % kSound.channels) : 0)) break;
        ++k;
      }
      EXPECT_EQ(k, samples * kSound.channels) << "sample " << k / kSound.channels << " differs";
    }
    if (!missing.empty()) {
      std::string names;
      for (const std::string& name : missing) names += " " + name;
      GTEST_SKIP() << "not installed, or cannot run here:" << names;
    }
  }
};

// The tool's AVI 1.0 of photos fitted and faded, with music shorter than
// the show.
TEST_F(SlideshowPlayers, PlayTheToolsSlideshowWithMusic) {
#ifndef KESTRIO_HAVE_FIT
  GTEST_SKIP() << "this build has no --fit";
#endif
  const auto made = runCommand(std::string(KESTRIO_PYTHON) + " " + shellQuoted(SLIDESHOW_PHOTO_SCRIPT) +
                               " --patterned " + shellQuoted(folder_.path()) + " 2>&1");
  if (made.exitStatus != 0) GTEST_SKIP() << "no photos: " << made.output;
  const std::uint64_t sounding = 5 * kSound.sampleRate / 2;
  const std::string avi = path("show.avi");
  const std::string command = shellQuoted(BMP2AVI_TOOL_PATH) +
                              " -q --fit --size 64x48 --fps 25 --hold 0.6 --fade 0.2 "
                              "--audio " +
                              shellQuoted(music(sounding)) + " -o " + shellQuoted(avi) + " " +
                              shellQuoted(path("p0.png")) + " " + shellQuoted(path("p1.png")) + " " +
                              shellQuoted(path("p2.png")) + " " + shellQuoted(path("p3.png")) + " 2>&1";
  const auto result = runCommand(command);
  ASSERT_EQ(result.exitStatus, 0) << result.output;
  // Four holds of 15 frames and three fades of 5: 3 s, the last half second silent.
  expectEveryPlayerPlays(avi, 4 * 15 + 3 * 5, sounding);
}

// OpenDML as the conversion lays it out past 2048 MiB, made small by a
// segment limit of 256 KiB: the sound's chunks across five segments, found
// through the indexes of both streams.
TEST_F(SlideshowPlayers, PlayAnOpenDmlFileOfManySegments) {
  AviStreamParams p;
  p.frameWidth = kWidth;
  p.frameHeight = kHeight;
  p.frameCount = 75;
  p.frameBytes = computeFrameBytes(kWidth, kHeight);
  p.audio = kSound;
  const auto layout = OpenDmlLayout::plan(p, 256 << 10);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->segmentCount(), 5u);
  const std::string avi = path("segments.avi");
  const std::uint64_t samples = 75 * kFrameSamples;
  PatternSound sound(samples);
  ASSERT_TRUE(writeBlackFramesWithSound(avi, *layout, p, sound));
  expectEveryPlayerPlays(avi, 75, samples);
}

}  // namespace
}  // namespace kestrio
