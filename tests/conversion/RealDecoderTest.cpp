/*
 * Builds small BMP sources at several bit depths, converts them to an AVI and compares what ffmpeg
 * decodes with values computed here. Each source pairs the layout written to disk with a function
 * giving the colour each pixel must show, so the check never reads the BMP back through the
 * library. The fixture supplies the folder, the list file and the conversion call, and its decode
 * helper turns an AVI into raw bytes. One test checks frames pixel by pixel; the other checks that
 * piped output decodes like a file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/conversion/ConversionFixture.h"
#include "tests/support/Processes.h"

// ffmpeg decodes what the library writes: every frame must hold exactly the
// pixels that the source images and the cross-fade call for.
namespace kestrio {
namespace {

using testing::BmpLayout;
using testing::runCommand;
using testing::shellQuoted;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kWidth = 5;  // rows need padding at every depth
constexpr std::int32_t kHeight = 3;

// The members stand in the byte order of bgr24, the format that decode asks ffmpeg for.
struct Colour {
  std::uint8_t blue, green, red;
};

// A source image and the colour that each of its pixels must come out as.
struct Source {
  BmpLayout layout;
  // Takes x and y with row 0 at the top, the order in which the decoded frames are compared.
  std::function<Colour(std::int32_t, std::int32_t)> expected;
};

Source paletteImage(std::uint16_t bits) {
  Source s;
  const int entries = 1 << bits;
  s.layout = BmpLayout(kWidth, kHeight, bits);
  for (int i = 0; i < entries; ++i) {
    // Green falls by one with each entry, so no two entries share a colour and a wrong index shows
    // up.
    s.layout.palette.push_back({static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i),
                                static_cast<std::uint8_t>(i * 3 + bits), 0});
  }
  // x + 2 * y reaches at most 4 + 4 = 8, so the modulo acts only at 1 bit, where the columns
  // alternate between entries 0 and 1.
  auto index = [entries](std::int32_t x, std::int32_t y) { return static_cast<std::uint32_t>((x + 2 * y) % entries); };
  s.layout.rows = testing::packRows(kWidth, kHeight, bits, index);
  const auto palette = s.layout.palette;
  // Both captures are copies, because the function outlives the locals of this call.
  s.expected = [palette, index](std::int32_t x, std::int32_t y) {
    const auto& entry = palette[index(x, y)];
    return Colour{entry[0], entry[1], entry[2]};
  };
  return s;
}

Source trueColourImage(std::uint16_t bits) {
  Source s;
  s.layout = BmpLayout(kWidth, kHeight, bits);
  // The largest values are 40 * 4 + 32 = 192, 70 * 2 = 140 and 200, so no channel wraps. Adding
  // the depth to blue keeps the 24-bit and 32-bit images apart.
  auto colour = [bits](std::int32_t x, std::int32_t y) {
    return Colour{static_cast<std::uint8_t>(40 * x + bits), static_cast<std::uint8_t>(70 * y),
                  static_cast<std::uint8_t>(200 - 9 * x * y)};
  };
  s.layout.rows = testing::packRows(kWidth, kHeight, bits, [colour](std::int32_t x, std::int32_t y) {
    const Colour c = colour(x, y);
    // The top byte is not zero and the expected colour ignores it, so a 32-bit image passes only
    // if its fourth byte stays out of the result.
    return 0x7F000000u | (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
  });
  s.expected = colour;
  return s;
}

// The masks give red 5 bits, green 6 and blue 5. Each channel is expected as its top five bits
// times 8, so green loses its lowest bit. Pixel (1, 2) holds red 6, green 40 and blue 30, and must
// come out as red 48, green 20 * 8 = 160 and blue 240.
Source maskedImage() {
  Source s;
  s.layout = testing::withMasks(BmpLayout(kWidth, kHeight, 16), 0xF800, 0x07E0, 0x001F);
  auto word = [](std::int32_t x, std::int32_t y) {
    return static_cast<std::uint32_t>((x * 6 << 11) | (y * 20 << 5) | (31 - x));
  };
  s.layout.rows = testing::packRows(kWidth, kHeight, 16, word);
  s.expected = [word](std::int32_t x, std::int32_t y) {
    const std::uint32_t w = word(x, y);
    return Colour{static_cast<std::uint8_t>((w & 0x1F) * 8), static_cast<std::uint8_t>(((w >> 6) & 0x1F) * 8),
                  static_cast<std::uint8_t>((w >> 11) * 8)};
  };
  return s;
}

class RealDecoder : public testing::ConversionFixture {
 protected:
  void SetUp() override {
    if (!testing::haveProgram("ffmpeg") || !testing::haveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  }

  // Frames as ffmpeg decodes them: top row first, three bytes a pixel.
  Bytes decode(const std::string& avi) {
    const auto raw = runCommand("ffmpeg -v error -i " + shellQuoted(avi) + " -f rawvideo -pix_fmt bgr24 -");
    // EXPECT and not ASSERT, since a fatal assertion cannot return from a function that has a
    // result.
    EXPECT_EQ(raw.exitStatus, 0);
    return Bytes(raw.output.begin(), raw.output.end());
  }
};

TEST_F(RealDecoder, EveryFrameHoldsTheExpectedPixels) {
  // Neighbours differ in depth, so every cross-fade mixes two kinds of source.
  const std::vector<Source> sources{trueColourImage(24), paletteImage(8),     paletteImage(1),
                                    maskedImage(),       trueColourImage(32), paletteImage(4)};
  std::vector<std::string> names;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    names.push_back(writeBmp("image " + std::to_string(i) + ".bmp", sources[i].layout));
  }
  const std::int32_t inBetween = 4;
  ASSERT_EQ(convert(writeList(names), path("out.avi"), 1000, inBetween).result, ConversionResult::written);

  // With -count_frames ffprobe decodes the stream and counts, so the number does not rest on what
  // the headers claim.
  const auto probe = runCommand(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=width,height,nb_read_frames,r_frame_rate -of default=nw=1 " +
      shellQuoted(path("out.avi")));
  ASSERT_EQ(probe.exitStatus, 0);
  // Each image but the last starts a run of four frames, and the last adds one: 5 * 4 + 1 = 21.
  const std::size_t frames = (sources.size() - 1) * inBetween + 1;
  EXPECT_NE(probe.output.find("width=5\n"), std::string::npos) << probe.output;
  EXPECT_NE(probe.output.find("height=3\n"), std::string::npos) << probe.output;
  EXPECT_NE(probe.output.find("nb_read_frames=" + std::to_string(frames) + "\n"), std::string::npos) << probe.output;
  EXPECT_NE(probe.output.find("r_frame_rate=40/1\n"), std::string::npos)
      << probe.output;  // 10 images a second, 4 frames each

  const Bytes decoded = decode(path("out.avi"));
  const std::size_t frameSize = kWidth * kHeight * 3;
  // Must stop the test on a mismatch, because the loops below index decoded without a check.
  ASSERT_EQ(decoded.size(), frames * frameSize);
  for (std::size_t frame = 0; frame < frames; ++frame) {
    // Frame 7 is image 1 at step 3, weight 0.75; frame 20 is image 5 at step 0.
    const std::size_t image = frame / inBetween;
    const std::int32_t step = static_cast<std::int32_t>(frame % inBetween);
    const double w = static_cast<double>(step) / inBetween;
    for (std::int32_t y = 0; y < kHeight; ++y) {
      for (std::int32_t x = 0; x < kWidth; ++x) {
        const Colour u = sources[image].expected(x, y);
        // The last frame has step 0 and no image after it, so the next source is looked up only
        // when step is above 0.
        const Colour v = step == 0 ? u : sources[image + 1].expected(x, y);
        auto blend = [w](std::uint8_t a, std::uint8_t b) {
          // Fractions are cut, not rounded: in frame 1 the green of pixel (0, 0) goes from 0 to
          // 255 at weight 0.25, giving 63.75 and so 63.
          return static_cast<std::uint8_t>(std::trunc(a * (1.0 - w) + b * w));
        };
        const std::size_t at = frame * frameSize + (static_cast<std::size_t>(y) * kWidth + x) * 3;
        ASSERT_EQ(decoded[at], blend(u.blue, v.blue)) << "frame " << frame << " (" << x << ", " << y << ")";
        ASSERT_EQ(decoded[at + 1], blend(u.green, v.green)) << "frame " << frame << " (" << x << ", " << y << ")";
        ASSERT_EQ(decoded[at + 2], blend(u.red, v.red)) << "frame " << frame << " (" << x << ", " << y << ")";
      }
    }
  }
}

TEST_F(RealDecoder, TheToolStreamsACompleteVideoThroughAPipe) {
  const std::string image = writeBmp("a.bmp", trueColourImage(24).layout);
  const std::string list = writeList({image, image, image});
  const std::string tool = shellQuoted(BMP2AVI_TOOL_PATH);
  ASSERT_EQ(runCommand(tool + " --in-between 4 " + shellQuoted(list) + " " + shellQuoted(path("file.avi"))).exitStatus,
            0);
  // Through a pipe into ffmpeg, which cannot seek in it.
  const auto piped = runCommand(tool + " --in-between 4 " + shellQuoted(list) +
                                " - 2>/dev/null | ffmpeg -v error -f avi -i - -f rawvideo -pix_fmt bgr24 -");
  // A shell pipeline reports the status of its last command, here ffmpeg. A failure of the tool
  // itself would have to show in the decoded bytes.
  ASSERT_EQ(piped.exitStatus, 0);
  const Bytes fromFile = decode(path("file.avi"));
  // Three images with four frames a step make 2 * 4 + 1 = 9 frames.
  EXPECT_EQ(fromFile.size(), 9u * kWidth * kHeight * 3);
  EXPECT_EQ(Bytes(piped.output.begin(), piped.output.end()), fromFile);
}

}  // namespace
}  // namespace kestrio
