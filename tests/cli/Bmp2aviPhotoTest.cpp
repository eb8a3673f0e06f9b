// bmp2avi on photos: every format read by its content, fitted or filling
// the frame on a background, timed by a timeline, in flat memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/conversion/AviBytes.h"
#include "tests/conversion/ConversionFixture.h"
#include "tests/support/AviWalker.h"
#include "tests/support/Checksum.h"
#include "tests/support/Processes.h"
#include "tests/support/Sanitizers.h"

namespace kestrio {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::runCommand;
using testing::shellQuoted;

class Bmp2aviPhotos : public testing::ConversionFixture {
 protected:
  testing::CommandResult run(const std::string& arguments) {
    return runCommand(shellQuoted(BMP2AVI_TOOL_PATH) + " " + arguments + " 2>&1");
  }
  // Runs make_slideshow_photos.py; its output, or a skip where it fails.
  std::optional<std::string> makePhotos(const std::string& arguments) {
    const auto made =
        runCommand(std::string(KESTRIO_PYTHON) + " " + shellQuoted(SLIDESHOW_PHOTO_SCRIPT) + " " + arguments + " 2>&1");
    if (made.exitStatus != 0) return std::nullopt;
    return made.output;
  }
  // The photo formats that this bmp2avi reads, from its --version.
  std::string readableFormats() { return run("--version").output; }
  std::string names(const std::vector<std::string>& files) {
    std::string text;
    for (const std::string& file : files) text.append(" ").append(shellQuoted(path(file)));
    return text;
  }
};

double meanDifference(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int{a[i]} - int{b[i]});
  return sum / static_cast<double>(a.size());
}

// One photo of each format, made by its usual producer (a JPEG turned by
// its Exif orientation, a PNG with alpha), fitted whole and filling the
// frame, against Pillow's rendering of the upright photo in the same
// place. Pillow resamples otherwise, so the frames differ by about 0.3 on
// average; a mirror or a turn of these photos differs by 24 or more, and a
// colour error by as much.
TEST_F(Bmp2aviPhotos, ShowsEveryFormatUprightWhereAViewerWould) {
#ifndef KESTRIO_HAVE_FIT
  GTEST_SKIP() << "bmp2avi was built without --fit (no stb_image_resize.h)";
#endif
  const std::string formats = readableFormats();
  for (const char* mode : {"fit", "fill"}) {
    SCOPED_TRACE(mode);
    const std::string folder = path(mode);
    std::filesystem::create_directories(folder);
    const auto made = makePhotos(shellQuoted(folder) + " 96 72 " + mode + " 204060");
    if (!made) GTEST_SKIP() << "Pillow is not installed (Debian: python3-pil)";
    std::vector<std::string> photos;
    std::istringstream lines(*made);
    for (std::string name, format; lines >> name >> format;) {
      if (name == "skipped") {
        std::getline(lines, format);
        std::printf("skipped %s\n", format.c_str());
      } else if (formats.find(format) == std::string::npos) {
        std::printf("this bmp2avi reads no %s photos\n", format.c_str());
      } else {
        photos.push_back(folder + "/" + name);
      }
    }
    std::string arguments =
        std::string("--") + mode + " --size 96x72 --background '#204060' -o " + shellQuoted(folder + "/show.avi");
    for (const std::string& photo : photos) arguments.append(" ").append(shellQuoted(photo));
    const auto result = run(arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(result.output.find("warning"), std::string::npos) << result.output;
    const Bytes avi = testing::readFileBytes(folder + "/show.avi");
    for (std::size_t k = 0; k < photos.size(); ++k) {
      SCOPED_TRACE(photos[k]);
      EXPECT_LT(meanDifference(testing::frameAt(avi, k, 96 * 3 * 72), testing::readFileBytes(photos[k] + ".frame")),
                3.0);
    }
  }
}

// A photo no decoder reads is a white pixel, with the decoder's reason; an
// old command line over photos of mixed sizes is told once what --fit does.
TEST_F(Bmp2aviPhotos, SaysWhyAPhotoIsNotReadAndWhatFitWouldDo) {
  if (!makePhotos("--solid " + shellQuoted(path("")) + " ff0000 00ff00")) GTEST_SKIP() << "Pillow is not installed";
  testing::writeFileBytes(path("cut.png"), Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0});
  const std::string small = solidImage("small.bmp", 4, 4, 0x0000FF);
  const auto result = run("-o " + shellQuoted(path("w.avi")) + names({"s0.png", "cut.png", "s1.png", "small.bmp"}));
  ASSERT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_NE(result.output.find("warning: entry 2 \"" + path("cut.png") + "\" cannot be read as a PNG: "),
            std::string::npos)
      << result.output;
  const std::string note = "note: entry \"" + small + "\" is 4 x 4, not the frame's 8 x 8; without --fit";
  EXPECT_NE(result.output.find(note), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("note:"), result.output.rfind("note:")) << "said more than once";
  // A photo of the frame's own size is its pixels exactly.
  Bytes green;
  for (int k = 0; k < 8 * 8; ++k) green.insert(green.end(), {0, 255, 0});
  EXPECT_EQ(testing::frameAt(testing::readFileBytes(path("w.avi")), 2, green.size()), green);
}

// Solid photos timed by a timeline, with every form of line: each photo is
// held for its own frames, the fades between them are their own lengths.
TEST_F(Bmp2aviPhotos, TimesEachPhotoAsItsTimelineLineSays) {
  const char* colours[] = {"ff0000", "00ff00", "0000ff", "ffffff"};
  if (!makePhotos("--solid " + shellQuoted(path("")) + " ff0000 00ff00 0000ff ffffff"))
    GTEST_SKIP() << "Pillow is not installed";
  const std::string text = "# a timeline\n" + path("s0.png") + "\t2\t0.3\n\n" + path("s1.png") + "\r\n" +
                           path("s2.png") + "\t\t0\n   \n" + path("s3.png") + "\t.15\t5\n";
  testing::writeFileBytes(path("show.txt"), Bytes(text.begin(), text.end()));
  // At 10 frames a second, --hold 0.5 and --fade 0.2 for the fields left out.
  const auto result = run("--fps 10 --hold 0.5 --fade 0.2 --timeline " + shellQuoted(path("show.txt")) + " " +
                          shellQuoted(path("show.avi")));
  ASSERT_EQ(result.exitStatus, 0) << result.output;
  const Bytes avi = testing::readFileBytes(path("show.avi"));
  const testing::AviStructure walked = testing::walkAviBytes(avi);
  ASSERT_EQ(walked.problem, "");
  const std::int32_t holds[] = {20, 5, 5, 2};  // 0.15 s is 1.5 frames, to the nearest: 2
  const std::int32_t fades = 3 + 2 + 0;        // the last photo's fade is never shown
  ASSERT_EQ(walked.frames, 20u + 5 + 5 + 2 + fades);
  std::vector<std::int32_t> shown(4, 0);
  for (std::size_t frame = 0; frame < walked.frames; ++frame) {
    const Bytes pixels = testing::frameAt(avi, frame, walked.frameBytes);
    for (std::size_t k = 0; k < 4; ++k) {
      const std::uint32_t rgb = static_cast<std::uint32_t>(std::stoul(colours[k], nullptr, 16));
      if (pixels[0] == (rgb & 0xFF) && pixels[1] == (rgb >> 8 & 0xFF) && pixels[2] == rgb >> 16) ++shown[k];
    }
  }
  EXPECT_EQ(shown, std::vector<std::int32_t>(std::begin(holds), std::end(holds)));

  struct Case {
    const char* name;
    std::string line;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {"a hold that is no duration", "a.png\tlong", "line 2 of the timeline: its hold takes seconds"},
           {"a fade with a sign", "a.png\t1\t-1", "line 2 of the timeline: its fade takes seconds"},
           {"four fields", "a.png\t1\t1\t1", "line 2 of the timeline has more than three fields"},
           {"past a video's frames", "a.png\t99999999", "line 2 of the timeline: its hold 99999999 is more frames"}}) {
    SCOPED_TRACE(c.name);
    const std::string bad = "# first\n" + c.line + "\n";
    testing::writeFileBytes(path("bad.txt"), Bytes(bad.begin(), bad.end()));
    const auto refused = run("--timeline " + shellQuoted(path("bad.txt")) + " " + shellQuoted(path("bad.avi")));
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.output.find("bmp2avi: " + path("bad.txt") + ": " + c.message), std::string::npos)
        << refused.output;
    EXPECT_FALSE(exists("bad.avi"));
  }
}

// Each new way of showing photos against the bytes it wrote when it was
// made, from PNGs of mixed sizes, one with alpha (PNG decodes the same
// everywhere): any change to the fill, the background or the timing shows.
TEST_F(Bmp2aviPhotos, ShowsPhotosInEveryModeToTheRecordedBytes) {
#ifndef KESTRIO_HAVE_FIT
  GTEST_SKIP() << "bmp2avi was built without --fit (no stb_image_resize.h)";
#endif
  if (!makePhotos("--patterned " + shellQuoted(path("")))) GTEST_SKIP() << "Pillow is not installed";
  const std::string photos = names({"p0.png", "p1.png", "p2.png", "p3.png"});
  const std::string timeline =
      path("p1.png") + "\t0.5\n" + path("p0.png") + "\t0.25\t0.75\n" + path("p3.png") + "\n" + path("p2.png") + "\t1\n";
  testing::writeFileBytes(path("timeline.txt"), Bytes(timeline.begin(), timeline.end()));
  // A JPEG cut short and an entry that is not there, between photos decoded
  // ahead: each told where it is shown.
  const Bytes cut{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
  testing::writeFileBytes(path("cut.jpg"), cut);
  const std::string refused = names({"p0.png", "cut.jpg", "p1.png", "missing.png", "p2.png", "p3.png"});
  struct Case {
    const char* name;
    std::string arguments;
    std::size_t bytes;
    std::uint64_t checksum;
  };
  for (const Case& c : std::vector<Case>{
           {"fill", "--fill --size 40x30 --hold 0.25 --fade 0.5 -o " + shellQuoted(path("fill.avi")) + photos, 36472,
            0x42E351D987B95FCEu},
           {"background",
            "--fit --background teal --size 40x30 --hold 0.25 --fade 0.5 -o " + shellQuoted(path("background.avi")) +
                photos,
            36472, 0x8739CDF144BC576Du},
           {"timeline",
            "--fit --size 32x32 --fade 0.25 --timeline " + shellQuoted(path("timeline.txt")) + " " +
                shellQuoted(path("timeline.avi")),
            40480, 0x899397B30D925E1Bu},
           {"refused", "--fill --size 40x30 --hold 0.25 --fade 0.5 -o " + shellQuoted(path("refused.avi")) + refused,
            58216, 0xF1B41ED9B6D4540Cu}}) {
    // The same bytes and the same warnings, in their order, from helpers
    // that decode, fit and blend ahead.
    std::optional<std::string> firstOutput;
    for (const char* threads : {"1", "2", "5"}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + threads);
      const auto result = run("-y --fps 4 --threads " + std::string(threads) + " " + c.arguments);
      ASSERT_EQ(result.exitStatus, 0) << result.output;
      if (!firstOutput) firstOutput = result.output;
      EXPECT_EQ(result.output, *firstOutput);
      const Bytes avi = testing::readFileBytes(path(std::string(c.name) + ".avi"));
      char recorded[64];
      std::snprintf(recorded, sizeof recorded, "%zu, 0x%016llXu", avi.size(),
                    static_cast<unsigned long long>(testing::fnv1a64(avi)));
      EXPECT_EQ(avi.size(), c.bytes) << recorded;
      EXPECT_EQ(testing::fnv1a64(avi), c.checksum) << recorded;
    }
  }
}

// A hundred 1200 x 900 photos, held and faded, in a child of 160 MiB of
// address space: the tool needs about 80 MiB for one photo, and keeping
// every decoded photo (3.2 MB each) or fitted copy would pass the bound.
TEST_F(Bmp2aviPhotos, HoldsNoMorePhotosThanAFadeShows) {
#if defined(KESTRIO_SANITIZED) || !defined(KESTRIO_HAVE_FIT)
  GTEST_SKIP() << "the sanitizers reserve more address space than the bound, or there is no --fit";
#else
  if (!makePhotos("--large " + shellQuoted(path("")) + " 100")) GTEST_SKIP() << "Pillow is not installed";
  std::string arguments = "--fit --size 160x120 --fps 25 --hold 0.04 --fade 0.04 -o " + shellQuoted(path("long.avi"));
  for (int k = 0; k < 100; ++k) arguments.append(" ").append(shellQuoted(path("large" + std::to_string(k) + ".png")));
  const auto result = runCommand("ulimit -v 163840 && " + shellQuoted(BMP2AVI_TOOL_PATH) + " " + arguments + " 2>&1");
  ASSERT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_NE(result.output.find(": 199 frames, 160 x 120"), std::string::npos) << result.output;
#endif
}

}  // namespace
}  // namespace kestrio
