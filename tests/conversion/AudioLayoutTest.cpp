// The sound's stream in both layouts: its chunks, headers and indexes
// against the chunks as they lie in the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>

#include "conversion/AudioSamples.h"
#include "conversion/AviFileLayout.h"
#include "conversion/OpenDmlLayout.h"
#include "tests/conversion/AviBytes.h"
#include "tests/support/AviWalker.h"
#include "tests/support/AviWithSound.h"
#include "tests/support/ScratchFolder.h"

namespace kestrio {
namespace {

using testing::streamOf;

// frame × micros × rate / 10^6, exact, without 128-bit integers (which
// 32-bit systems lack): frame × micros < 2^63, and with q, r its quotient
// and remainder by 10^6 the floor is q × rate + r × rate / 10^6, each
// product below 2^64 for rates up to 2^20.
std::uint64_t exactSamples(std::uint64_t frame, std::uint64_t micros, std::uint64_t rate) {
  const std::uint64_t time = frame * micros;
  return time / 1000000 * rate + time % 1000000 * rate / 1000000;
}

TEST(AudioChunks, CountTheSamplesOfEveryFramesTimeExactly) {
  struct Case {
    std::uint32_t rate, micros;
    std::uint64_t frame;
  };
  for (const Case c : {Case{44100, 40000, 1}, Case{44100, 40000, 1000}, Case{48000, 33366, 7},
                       Case{48000, 33366, 123456789}, Case{22050, 33366, 48}, Case{1, 40000, 24}, Case{1, 40000, 25},
                       Case{AudioFormat::kMaxSampleRate, std::numeric_limits<std::uint32_t>::max(),
                            std::numeric_limits<std::int32_t>::max()}}) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.micros) + " us, frame " + std::to_string(c.frame));
    const AudioChunks chunks(AudioFormat{c.rate, 2}, c.micros);
    const std::uint64_t exact = exactSamples(c.frame, c.micros, c.rate);
    EXPECT_EQ(chunks.samplesBefore(c.frame), exact);
    EXPECT_EQ(chunks.bytesBefore(c.frame), 4 * exact);
    EXPECT_LE(chunks.bytesOf(c.frame), chunks.largestBytes());
  }
  // Below one sample a frame, some chunks are empty: 1 Hz at 25 frames a second.
  const AudioChunks slow(AudioFormat{1, 1}, 40000);
  EXPECT_EQ(slow.samplesOf(23), 0u);
  EXPECT_EQ(slow.samplesOf(24), 1u);
}

// Sample k of the file, every channel alike but for its number.
class CountingSamples final : public AudioSamples {
 public:
  explicit CountingSamples(AudioFormat format) : format_(format) {}
  AudioFormat format() const override { return format_; }
  void start(std::uint64_t samples) override { total_ = samples; }
  bool read(std::int16_t* to, std::uint64_t samples) override {
    for (std::uint64_t i = 0; i < samples; ++i, ++next_) {
      for (std::uint16_t c = 0; c < format_.channels; ++c) *to++ = static_cast<std::int16_t>(next_ * 3 + c);
    }
    return true;
  }
  std::uint64_t total_ = 0;
  std::uint64_t next_ = 0;

 private:
  AudioFormat format_;
};

// AVI 1.0 and OpenDML of one and of many segments, small limits making many
// from a few bytes; rates with a whole and with a broken number of samples
// a frame, and one below a sample a frame, whose chunks are sometimes empty.
TEST(AudioLayout, EveryChunkHeaderAndIndexOfTheSoundAgrees) {
  struct Case {
    const char* name;
    std::int32_t frames;
    double fps;
    AudioFormat format;
    std::uint64_t limit;  // 0: AVI 1.0
  };
  for (const Case& c :
       {Case{"AVI 1.0", 30, 25.0, {44100, 2}, 0}, Case{"AVI 1.0, 29.97", 31, 29.97, {48000, 1}, 0},
        Case{"AVI 1.0, under a sample a frame", 60, 25.0, {10, 1}, 0}, Case{"one segment", 5, 25.0, {8000, 1}, 1 << 16},
        Case{"many segments", 200, 29.97, {8000, 2}, 8192},
        Case{"six channels, two frames a segment", 7, 10.0, {22050, 6}, 1 << 16}}) {
    SCOPED_TRACE(c.name);
    AviStreamParams p = streamOf(2, 2, c.frames, c.fps);
    p.audio = c.format;
    std::unique_ptr<AviFileLayout> layout;
    std::uint32_t segments = 1;
    if (c.limit == 0) {
      layout = std::make_unique<Avi1Layout>(p);
    } else {
      auto planned = OpenDmlLayout::plan(p, c.limit);
      ASSERT_TRUE(planned);
      segments = planned->segmentCount();
      layout = std::make_unique<OpenDmlLayout>(std::move(*planned));
    }
    const testing::ScratchFolder folder;
    const std::string path = folder.file("sound.avi");
    CountingSamples samples(c.format);
    ASSERT_TRUE(writeBlackFramesWithSound(path, *layout, p, samples));
    const testing::AviStructure found = testing::walkAviFile(path, c.limit == 0 ? avi::kSegmentLimit : c.limit);
    EXPECT_EQ(found.problem, "");
    EXPECT_EQ(found.openDml, c.limit != 0);
    EXPECT_EQ(found.segments, segments);
    EXPECT_TRUE(found.audio);
    EXPECT_EQ(found.sampleRate, c.format.sampleRate);
    EXPECT_EQ(found.channels, c.format.channels);
    EXPECT_EQ(found.frames, static_cast<std::uint64_t>(c.frames));
    EXPECT_EQ(found.audioSamples, samples.total_);
    EXPECT_EQ(samples.next_, samples.total_);
    EXPECT_EQ(found.fileBytes, layout->fileBytes());
    if (c.limit == 0) {
      EXPECT_EQ(found.fileBytes, computeRiffSize(p) + 8);
    }
    if (std::string(c.name) == "many segments") {
      EXPECT_GT(segments, 3u);
    }
  }
}

// The largest sound chunk must fit a segment with its frame; the layout is
// refused otherwise, before anything is written.
TEST(AudioLayout, RefusesASoundChunkNoSegmentHolds) {
  AviStreamParams p = streamOf(2, 2, 3, 0.5);  // two seconds a frame
  p.audio = AudioFormat{48000, 2};             // 384000 bytes a chunk
  EXPECT_FALSE(OpenDmlLayout::plan(p, 1 << 18));
  EXPECT_TRUE(OpenDmlLayout::plan(p, 1 << 20));
}

}  // namespace
}  // namespace kestrio
