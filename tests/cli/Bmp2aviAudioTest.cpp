// bmp2avi --audio: music beside the frames, read back by ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/conversion/ConversionFixture.h"
#include "tests/support/Checksum.h"
#include "tests/support/Processes.h"

namespace kestrio {
namespace {

using Samples = std::vector<std::int16_t>;
using testing::runCommand;
using testing::shellQuoted;

// Sample i of channel c: every value of 16 bits comes round, both bytes
// change from sample to sample, and the channels differ.
std::int16_t sampleOf(std::size_t i, std::size_t c) {
  return static_cast<std::int16_t>(static_cast<std::int32_t>((i * 7919 + c * 104729) % 65536) - 32768);
}

class Bmp2aviAudio : public testing::ConversionFixture {
 protected:
  void SetUp() override {
    for (const char* program : {"ffmpeg", "ffprobe", "python3"}) {
      if (!testing::haveProgram(program)) GTEST_SKIP() << program << " is not installed";
    }
    const auto probe = run("--audio x -o o.avi a");
    if (probe.output.find("--audio is not available") != std::string::npos) GTEST_SKIP() << probe.output;
    images_ = " " + shellQuoted(solidImage("a.bmp", 4, 2, 0x123456)) + " " +
              shellQuoted(solidImage("b.bmp", 4, 2, 0xABCDEF)) + " " + shellQuoted(solidImage("c.bmp", 4, 2, 0x0));
  }

  testing::CommandResult run(const std::string& arguments) {
    return runCommand(shellQuoted(BMP2AVI_TOOL_PATH) + " " + arguments + " 2>&1");
  }

  // A WAV of sampleOf's samples, written by Python's wave module; a FLAC of
  // the same samples, encoded from it by ffmpeg, where the name asks.
  std::string sound(const std::string& name, std::uint32_t rate, std::size_t channels, std::size_t samples) {
    const std::string wav = path(name + ".wav");
    const std::string script =
        "import wave, struct\n"
        "w = wave.open('" +
        wav +
        "', 'wb')\n"
        "w.setnchannels(" +
        std::to_string(channels) + "); w.setsampwidth(2); w.setframerate(" + std::to_string(rate) +
        ")\n"
        "w.writeframes(b''.join(struct.pack('<h', ((i * 7919 + c * 104729) % 65536) - 32768) for i in range(" +
        std::to_string(samples) + ") for c in range(" + std::to_string(channels) +
        ")))\n"
        "w.close()\n";
    EXPECT_EQ(runCommand("python3 -c " + shellQuoted(script)).exitStatus, 0);
    if (name.find("flac") == std::string::npos) return wav;
    const std::string flac = path(name + ".flac");
    EXPECT_EQ(runCommand("ffmpeg -v error -y -i " + shellQuoted(wav) + " -c:a flac " + shellQuoted(flac)).exitStatus,
              0);
    return flac;
  }

  static Samples expected(std::size_t channels, std::size_t sourceSamples, std::size_t videoSamples) {
    Samples samples(videoSamples * channels, 0);
    for (std::size_t i = 0; i < std::min(sourceSamples, videoSamples); ++i) {
      for (std::size_t c = 0; c < channels; ++c) samples[i * channels + c] = sampleOf(i, c);
    }
    return samples;
  }

  // The sound as ffmpeg decodes it from `input`, a file or the AVI that a
  // command writes, given as "COMMAND |".
  Samples decoded(const std::string& input) {
    const std::string raw = path("decoded.raw");
    const bool piped = input.back() == '|';
    const std::string command =
        piped ? input + " ffmpeg -v error -y -i - -map 0:a -f s16le " + shellQuoted(raw)
              : "ffmpeg -v error -y -i " + shellQuoted(input) + " -map 0:a -f s16le " + shellQuoted(raw);
    EXPECT_EQ(runCommand(command + " 2>&1").exitStatus, 0) << command;
    const auto bytes = testing::readFileBytes(raw);
    Samples samples(bytes.size() / 2);
    for (std::size_t k = 0; k < samples.size(); ++k) {
      samples[k] = static_cast<std::int16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8);
    }
    return samples;
  }

  std::string probe(const std::string& avi) {
    return runCommand(
               "ffprobe -v error -show_entries stream=codec_type,codec_name,sample_rate,channels,r_frame_rate,"
               "nb_frames -of compact=nk=0 " +
               shellQuoted(avi))
        .output;
  }

  std::string images_;
};

// Shorter music than the show, followed by silence: ffprobe sees both
// streams at their rates, and ffmpeg decodes, from the file and from a
// pipe, the source's samples and then zeros up to the video's end. At 29.97
// frames per second the sound follows the frame time the file states
// (33366 microseconds), so the streams end together.
TEST_F(Bmp2aviAudio, KeepsTheSamplesRateAndChannelsAndFillsWithSilence) {
  struct Case {
    const char* name;
    std::uint32_t rate;
    std::size_t channels, samples;
    const char* fps;
    std::size_t videoSamples;  // frames × whole microseconds per frame × rate / 10^6
    const char* frameRate;
  };
  // 0.4 s held, 0.2 s fading, three images: 10 + 5 + 10 + 5 + 10 = 40 frames at 25 fps.
  for (const Case& c : {Case{"stereo-wav", 44100, 2, 30000, "25", 70560, "25/1"},
                        Case{"mono-flac", 48000, 1, 12345, "25", 76800, "25/1"},
                        Case{"six-flac", 22050, 6, 7000, "29.97", 35314, "500000/16683"}}) {
    SCOPED_TRACE(c.name);
    const std::string source = sound(c.name, c.rate, c.channels, c.samples);
    const std::string arguments =
        "-q --fps " + std::string(c.fps) + " --hold 0.4 --fade 0.2 --audio " + shellQuoted(source) + " -o ";
    const std::string avi = path(std::string(c.name) + ".avi");
    ASSERT_EQ(run(arguments + shellQuoted(avi) + images_).exitStatus, 0);
    const std::string streams = probe(avi);
    EXPECT_NE(streams.find("codec_name=rawvideo|codec_type=video|r_frame_rate=" + std::string(c.frameRate)),
              std::string::npos)
        << streams;
    EXPECT_NE(streams.find("codec_name=pcm_s16le|codec_type=audio|sample_rate=" + std::to_string(c.rate) +
                           "|channels=" + std::to_string(c.channels)),
              std::string::npos)
        << streams;
    const std::size_t videoSamples = c.videoSamples;
    const Samples want = expected(c.channels, c.samples, videoSamples);
    const Samples fromFile = decoded(avi);
    EXPECT_EQ(fromFile.size(), want.size());
    EXPECT_TRUE(fromFile == want);
    const Samples fromPipe = decoded(shellQuoted(BMP2AVI_TOOL_PATH) + " " + arguments + "-" + images_ + " |");
    EXPECT_TRUE(fromPipe == want);
  }
}

// Longer music than the show is cut at its end, its last half second
// faded out: sample i of the last F is s × (T - i) / F, in whole numbers.
TEST_F(Bmp2aviAudio, CutsLongerMusicWithAHalfSecondFadeOut) {
  const std::string source = sound("long", 8000, 2, 3 * 8000);
  const std::string avi = path("cut.avi");
  ASSERT_EQ(
      run("-q --fps 10 --hold 0.5 --audio " + shellQuoted(source) + " -o " + shellQuoted(avi) + images_).exitStatus, 0);
  const std::size_t total = 15 * 800;  // 15 frames of 800 samples
  const std::size_t fade = 4000;
  Samples want = expected(2, 3 * 8000, total);
  for (std::size_t i = total - fade; i < total; ++i) {
    for (std::size_t c = 0; c < 2; ++c) {
      want[2 * i + c] = static_cast<std::int16_t>(sampleOf(i, c) * static_cast<std::int64_t>(total - i) /
                                                  static_cast<std::int64_t>(fade));
    }
  }
  const Samples got = decoded(avi);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < got.size(); ++k) ASSERT_EQ(got[k], want[k]) << "sample " << k / 2;
}

// --length-from-audio: the fewest frames whose time holds the music, the
// holds spread evenly between the fades; the music is never cut.
TEST_F(Bmp2aviAudio, LengthFromAudioEndsTheShowWithTheMusic) {
  struct Case {
    std::uint32_t rate;
    std::size_t samples;
    const char* options;
    std::size_t frames;
  };
  for (const Case& c : {
           // 1764 samples a frame: 56 frames hold 98784, 57 hold 100548.
           Case{44100, 100000, "--fps 25", 57},
           Case{44100, 100000, "--fps 25 --fade 0.2", 57},
           // 1601.568 samples a frame (33366 µs): 19 frames hold 30429.
           Case{48000, 30429, "--fps 29.97 --fade 0.1", 19},
           Case{8000, 8000, "--fps 10", 10},
       }) {
    SCOPED_TRACE(std::string(c.options) + ", " + std::to_string(c.samples) + " samples");
    const std::string source = sound("music", c.rate, 1, c.samples);
    const std::string avi = path("length.avi");
    const auto result = run("-y " + std::string(c.options) + " --length-from-audio --audio " + shellQuoted(source) +
                            " -o " + shellQuoted(avi) + images_);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find(": " + std::to_string(c.frames) + " frames"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(", sound at " + std::to_string(c.rate) + " Hz in 1 channel, "), std::string::npos)
        << result.output;
    const Samples got = decoded(avi);
    ASSERT_GE(got.size(), c.samples);
    EXPECT_TRUE(Samples(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(c.samples)) ==
                expected(1, c.samples, c.samples));
  }
}

// Lossy music as people have it: an MP3, whose length libsndfile only
// estimates and the tool therefore decodes first into an unnamed file
// beside the output, and an Ogg Vorbis. The video is as long as the music
// ffmpeg decodes, within the decoders' padding, and nothing is left behind.
TEST_F(Bmp2aviAudio, TakesMp3AndOggVorbisAtTheirDecodedLength) {
  const std::string wav = sound("lossy", 44100, 2, 3 * 44100);
  for (const char* codec : {"libmp3lame", "libvorbis"}) {
    SCOPED_TRACE(codec);
    const std::string music = path(std::string("music.") + (codec == std::string("libvorbis") ? "ogg" : "mp3"));
    const auto encoded =
        runCommand("ffmpeg -v error -y -i " + shellQuoted(wav) + " -c:a " + codec + " " + shellQuoted(music) + " 2>&1");
    if (encoded.exitStatus != 0) GTEST_SKIP() << "ffmpeg has no " << codec << ": " << encoded.output;
    const std::string arguments = "--length-from-audio --audio " + shellQuoted(music) + " -o ";
    for (const std::string& output : {path("lossy.avi"), std::string("-")}) {
      const auto result = run("-y " + arguments + shellQuoted(output) + images_ + (output == "-" ? " >/dev/null" : ""));
      ASSERT_EQ(result.exitStatus, 0) << result.output;
    }
    // 3 s at 25 frames a second, give or take the encoder's padding.
    const Samples got = decoded(path("lossy.avi"));
    EXPECT_GE(got.size() / 2, 3u * 44100 - 2000);
    EXPECT_LE(got.size() / 2, 3u * 44100 + 4000);
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      EXPECT_EQ(entry.path().filename().string().find(".bmp2avi"), std::string::npos) << entry.path();
    }
  }
}

TEST_F(Bmp2aviAudio, SaysWhyWhenTheMusicCannotBeUsed) {
  const std::string shortMusic = sound("short", 8000, 1, 100);
  // A FLAC cut in half: its header still states every sample.
  const std::string cut = sound("cut-flac", 8000, 1, 40000);
  auto bytes = testing::readFileBytes(cut);
  bytes.resize(bytes.size() / 2);
  testing::writeFileBytes(cut, bytes);
  struct Case {
    const char* name;
    std::string arguments;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {"no file", "--audio " + shellQuoted(path("none.flac")) + " -o o.avi" + images_,
            "cannot read the sound of " + path("none.flac") + ": "},
           {"not a sound", "--audio " + shellQuoted(path("a.bmp")) + " -o o.avi" + images_,
            "cannot read the sound of " + path("a.bmp") + ": "},
           {"no music", "--length-from-audio -o o.avi" + images_, "--length-from-audio needs --audio FILE"},
           {"with a hold", "--hold 2 --length-from-audio --audio x -o o.avi" + images_,
            "--length-from-audio sets the holds"},
           {"too short",
            "--fps 25 --fade 1 --length-from-audio --audio " + shellQuoted(shortMusic) + " -o o.avi" + images_,
            "the music of " + shortMusic + " is too short to show every image for a frame"},
           {"cut short",
            "--fps 1 --hold 5 --audio " + shellQuoted(cut) + " -o " + shellQuoted(path("cut.avi")) + images_,
            "reading the sound of " + cut + " failed ("}}) {
    SCOPED_TRACE(c.name);
    const auto result = run(c.arguments);
    EXPECT_NE(result.exitStatus, 0);
    EXPECT_NE(result.output.find("bmp2avi: " + c.message), std::string::npos) << result.output;
  }
}

// A small video with music, held and faded, against its recorded bytes:
// any change to the sound's headers, chunks, interleaving or index shows.
TEST_F(Bmp2aviAudio, WritesTheRecordedBytes) {
  const std::string source = sound("golden", 11025, 2, 5000);
  const std::string avi = path("golden.avi");
  ASSERT_EQ(run("-q --fps 12.5 --hold 0.24 --fade 0.16 --threads 1 --audio " + shellQuoted(source) + " -o " +
                shellQuoted(avi) + images_)
                .exitStatus,
            0);
  EXPECT_EQ(testing::sizeAndChecksum(testing::readFileBytes(avi)), "47134, 0x3EE307FE986986A0u");
}

// An OpenDML file with its sound past 4 GiB, made cheap: one tiny frame a
// second and loud 8-channel, 192 kHz music (3 MB a second), which the
// silence after it stretches over 1510 s, so the file is almost all
// sound chunks and five segments. ffprobe finds both streams and, through
// the indexes, the sound's packets past 4 GiB at their times.
TEST_F(Bmp2aviAudio, ReadsAnOpenDmlFileWithSoundPast4GiB) {
  std::error_code error;
  const auto space = std::filesystem::space(folder_.path(), error);
  if (error || space.available < 6ull << 30) GTEST_SKIP() << "needs 6 GiB free beside " << folder_.path();
  const std::string source = sound("eight", 192000, 8, 192000);
  const std::string avi = path("big.avi");
  const auto result = run("--fps 1 --hold 1510 --audio " + shellQuoted(source) + " -o " + shellQuoted(avi) + " " +
                          shellQuoted(path("a.bmp")));
  ASSERT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_NE(result.output.find("OpenDML (AVI 2.0) file of 5 segments"), std::string::npos) << result.output;
  EXPECT_GT(std::filesystem::file_size(avi), 4ull << 30);
  const std::string streams = probe(avi);
  EXPECT_NE(streams.find("codec_type=video|r_frame_rate=1/1|nb_frames=1510"), std::string::npos) << streams;
  EXPECT_NE(streams.find("codec_type=audio|sample_rate=192000|channels=8|r_frame_rate=0/0|nb_frames=289920000"),
            std::string::npos)
      << streams;
  // The first packet after 1505 s: its chunk lies past 4 GiB, where the
  // indexes say, and holds silence.
  const auto packets = runCommand(
      "ffprobe -v error -read_intervals 1505%+#1 -select_streams a -show_entries "
      "packet=pts_time,pos -of compact=nk=0 " +
      shellQuoted(avi));
  EXPECT_NE(packets.output.find("pts_time=1505.000000|pos="), std::string::npos) << packets.output;
  const auto pos = packets.output.find("pos=");
  ASSERT_NE(pos, std::string::npos);
  EXPECT_GT(std::stoull(packets.output.substr(pos + 4)), 4ull << 30);
  // The music's first second, decoded from the first segment.
  const Samples head = decoded("ffmpeg -v error -t 1 -i " + shellQuoted(avi) + " -map 0:a -c:a copy -f wav - |");
  EXPECT_TRUE(head == expected(8, 192000, 192000));
}

}  // namespace
}  // namespace kestrio
