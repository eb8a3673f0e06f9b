#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/conversion/ConversionFixture.h"
#include "tests/support/AviWalker.h"
#include "tests/support/Processes.h"

// A real video past 4 GiB, written by the tool as OpenDML and read back by
// the decoders people use: ffmpeg and ffprobe, GStreamer's avidemux and
// OpenCV, from the file and through a pipe.
namespace kestrio {
namespace {

using testing::runCommand;
using testing::shellQuoted;

constexpr std::int32_t kWidth = 640;  // rows of 1920 bytes, no padding
constexpr std::int32_t kHeight = 480;
constexpr std::int32_t kImages = 5;
constexpr std::int32_t kHoldFrames = 1000;  // 40 seconds at 25 frames per second
constexpr std::int32_t kFrames = kImages * kHoldFrames;
constexpr std::size_t kFrameBytes = std::size_t{3} * kWidth * kHeight;

std::uint32_t colourOf(std::int32_t image) { return 0x203040u + 0x2A1B0Cu * static_cast<std::uint32_t>(image); }

class OpenDmlDecoders : public testing::ConversionFixture {
 protected:
  void SetUp() override {
    for (const char* program : {"ffmpeg", "ffprobe"}) {
      if (!testing::haveProgram(program)) GTEST_SKIP() << program << " is not installed";
    }
    std::error_code error;
    const auto space = std::filesystem::space(folder_.path(), error);
    if (error || space.available < 12ull << 30) GTEST_SKIP() << "needs 12 GiB free beside " << folder_.path();
    for (std::int32_t i = 0; i < kImages; ++i) {
      images_.append(" ").append(
          shellQuoted(solidImage("image" + std::to_string(i) + ".bmp", kWidth, kHeight, colourOf(i))));
    }
  }

  std::string toolCommand(const std::string& output) const {
    return shellQuoted(BMP2AVI_TOOL_PATH) + " -q --fps 25 --hold 40 -o " + output + images_;
  }

  // Frames worth looking at: the first, the first and a middle one of each
  // segment, the last.
  static std::vector<std::int32_t> framesToCheck(const testing::AviStructure& found) {
    std::vector<std::int32_t> frames;
    std::int32_t first = 0;
    for (const std::uint64_t inSegment : found.framesPerSegment) {
      frames.push_back(first);
      frames.push_back(first + static_cast<std::int32_t>(inSegment / 2));
      first += static_cast<std::int32_t>(inSegment);
    }
    frames.push_back(kFrames - 1);
    return frames;
  }

  // Decodes the frames with ffmpeg (from `input`, a file or "-" after a
  // pipe) and holds each against its image's colour; returns how many
  // frames ffmpeg counted.
  std::size_t checkWithFfmpeg(const std::string& before, const std::string& input,
                              const std::vector<std::int32_t>& frames) {
    std::string select;
    for (const std::int32_t frame : frames) {
      if (!select.empty()) select += '+';
      select.append("eq(n\\,").append(std::to_string(frame)).append(")");
    }
    const std::string raw = path("frames.raw");
    const std::string crc = path("frames.crc");
    const auto result = runCommand(before + "ffmpeg -v error -y -i " + input + " -vf 'select=" + select +
                                   "' -fps_mode passthrough -f rawvideo -pix_fmt bgr24 " + shellQuoted(raw) +
                                   " -map 0:v -c copy -f framecrc " + shellQuoted(crc) + " 2>&1");
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(result.output, "");
    const auto bytes = testing::readFileBytes(raw);
    EXPECT_EQ(bytes.size(), frames.size() * kFrameBytes);
    for (std::size_t k = 0; k < frames.size() && (k + 1) * kFrameBytes <= bytes.size(); ++k) {
      const std::uint32_t rgb = colourOf(frames[k] / kHoldFrames);
      const std::uint8_t pixel[3] = {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                                     static_cast<std::uint8_t>(rgb >> 16)};
      std::size_t wrong = 0;
      for (std::size_t i = 0; i < kFrameBytes; ++i) wrong += bytes[k * kFrameBytes + i] != pixel[i % 3];
      EXPECT_EQ(wrong, 0u) << "frame " << frames[k];
    }
    std::ifstream lines(crc);
    std::size_t counted = 0;
    for (std::string line; std::getline(lines, line);) counted += !line.empty() && line[0] != '#';
    return counted;
  }

  std::string images_;
};

TEST_F(OpenDmlDecoders, AFileOverFourGibReadsBackWhole) {
  const std::string avi = path("large.avi");
  const auto written = runCommand(toolCommand(shellQuoted(avi)) + " 2>&1");
  ASSERT_EQ(written.exitStatus, 0) << written.output;
  EXPECT_NE(written.output.find("OpenDML (AVI 2.0) file of 5 segments"), std::string::npos) << written.output;

  const testing::AviStructure found = testing::walkAviFile(avi);
  ASSERT_EQ(found.problem, "");
  EXPECT_GT(found.fileBytes, 4ull << 30);
  EXPECT_EQ(found.frames, std::uint64_t{kFrames});
  EXPECT_EQ(found.segments, 5u);
  const std::vector<std::int32_t> frames = framesToCheck(found);

  const auto probed = runCommand(
      "ffprobe -v error -count_packets -select_streams v:0 -show_entries "
      "stream=nb_read_packets,nb_frames,width,height -of csv=p=0 " +
      shellQuoted(avi));
  EXPECT_EQ(probed.output, "640,480,5000,5000\n");
  EXPECT_EQ(checkWithFfmpeg("", shellQuoted(avi), frames), std::size_t{kFrames});

  if (testing::haveProgram("gst-launch-1.0")) {
    const auto gst =
        runCommand("gst-launch-1.0 filesrc location=" + shellQuoted(avi) +
                   " ! avidemux ! identity silent=false ! fakesink -v 2>&1 | grep -c 'last-message = chain'");
    EXPECT_EQ(gst.output, std::to_string(kFrames) + "\n");
    // avidemux also takes it as a stream, without seeking.
    const auto pushed = runCommand(toolCommand("-") +
                                   " | gst-launch-1.0 fdsrc ! avidemux ! identity silent=false ! fakesink -v 2>&1"
                                   " | grep -c 'last-message = chain'");
    EXPECT_EQ(pushed.output, std::to_string(kFrames) + "\n");
  } else {
    std::cout << "GStreamer is not installed: avidemux skipped\n";
  }

  if (std::filesystem::exists("/usr/bin/python3") &&
      runCommand("/usr/bin/python3 -c 'import cv2' 2>&1").exitStatus == 0) {
    std::ostringstream wanted;
    for (const std::int32_t frame : frames) {
      const std::uint32_t rgb = colourOf(frame / kHoldFrames);
      wanted << frame << ":(" << (rgb & 0xFF) << "," << (rgb >> 8 & 0xFF) << "," << (rgb >> 16) << "),";
    }
    // Every frame read in order; the chosen ones must be their image's colour throughout.
    const std::string script =
        "import cv2, sys\n"
        "wanted = {" +
        wanted.str() +
        "}\n"
        "video = cv2.VideoCapture(sys.argv[1])\n"
        "count = 0\n"
        "while True:\n"
        "    ok, frame = video.read()\n"
        "    if not ok: break\n"
        "    if count in wanted and not (frame == wanted[count]).all(): print('frame', count, 'differs')\n"
        "    count += 1\n"
        "print(count, int(video.get(cv2.CAP_PROP_FRAME_COUNT)))\n";
    testing::writeFileBytes(path("read.py"), std::vector<std::uint8_t>(script.begin(), script.end()));
    const auto cv = runCommand("/usr/bin/python3 " + shellQuoted(path("read.py")) + " " + shellQuoted(avi) + " 2>&1");
    EXPECT_EQ(cv.output, "5000 5000\n");
  } else {
    std::cout << "OpenCV for /usr/bin/python3 is not installed: skipped\n";
  }
  std::filesystem::remove(avi);

  // The same video straight into ffmpeg: no seek anywhere.
  EXPECT_EQ(checkWithFfmpeg(toolCommand("-") + " | ", "-", frames), std::size_t{kFrames});
}

// At exactly 2048 MiB the tool's file is the library's, byte for byte; one
// frame more, and it is OpenDML, or refused with --avi1.
TEST_F(OpenDmlDecoders, TheLimitIsTheLibrarysToTheByte) {
  // A row of 29826150 pixels pads to 89478452 bytes: riffSize 224 +
  // frames × (8 + 89478452 + 16) is 2^31 for 24 frames.
  constexpr std::int32_t kLimitFrames = 24;
  const std::string image = solidImage("row.bmp", 29826150, 1, 0x123456);
  const std::string atLimit = writeList(std::vector<std::string>(kLimitFrames, image), "24.txt");
  const std::string oneMore = writeList(std::vector<std::string>(kLimitFrames + 1, image), "25.txt");
  ASSERT_EQ(convert(atLimit, path("library.avi")).result, ConversionResult::written);
  EXPECT_EQ(std::filesystem::file_size(path("library.avi")), (std::uint64_t{2048} << 20) + 8);
  const std::string tool = shellQuoted(BMP2AVI_TOOL_PATH) + " -q ";
  EXPECT_EQ(runCommand(tool + shellQuoted(atLimit) + " " + shellQuoted(path("tool.avi")) + " 2>&1").output, "");
  EXPECT_EQ(runCommand("cmp " + shellQuoted(path("library.avi")) + " " + shellQuoted(path("tool.avi"))).exitStatus, 0);
  std::filesystem::remove(path("library.avi"));
  std::filesystem::remove(path("tool.avi"));

  const auto refused =
      runCommand(tool + "--avi1 " + shellQuoted(oneMore) + " " + shellQuoted(path("refused.avi")) + " 2>&1");
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.output.find("would be larger than 2048 MiB"), std::string::npos) << refused.output;
  EXPECT_FALSE(exists("refused.avi"));
  const auto past = runCommand(tool + shellQuoted(oneMore) + " " + shellQuoted(path("past.avi")) + " 2>&1");
  EXPECT_NE(past.output.find("OpenDML (AVI 2.0) file of 3 segments"), std::string::npos) << past.output;
  const testing::AviStructure found = testing::walkAviFile(path("past.avi"));
  EXPECT_EQ(found.problem, "");
  EXPECT_EQ(found.frames, std::uint64_t{kLimitFrames} + 1);
  std::filesystem::remove(path("past.avi"));
}

}  // namespace
}  // namespace kestrio
