// The bmp2avi tool as a person runs it.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/conversion/ConversionFixture.h"
#include "tests/support/Checksum.h"
#include "tests/support/Processes.h"
#include "tests/support/Sanitizers.h"

namespace kestrio {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::runCommand;
using testing::shellQuoted;

class Bmp2aviTool : public testing::ConversionFixture {
 protected:
  testing::CommandResult run(const std::string& arguments) {
    return runCommand(shellQuoted(BMP2AVI_TOOL_PATH) + " " + arguments + " 2>&1");
  }
};

TEST_F(Bmp2aviTool, SummarisesWhatItWrote) {
  const std::string list = writeList({solidImage("a.bmp", 4, 2, 0x123456), path("a.bmp")});
  const auto result = run("--fps 29.97 --in-between 3 " + shellQuoted(list) + " " + shellQuoted(path("out.avi")));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, path("out.avi") + ": 4 frames, 4 x 2, 89.91 frames per second, " +
                               std::to_string(testing::readFileBytes(path("out.avi")).size()) + " bytes\n");
}

TEST_F(Bmp2aviTool, EveryFailureGetsOneClearLine) {
  const std::string list = writeList({solidImage("a.bmp", 1, 1, 0)});
  const std::string missing = writeList({path("missing.bmp")}, "missing.txt");
  struct Case {
    const char* name;
    std::string arguments;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {"no arguments", "", "give the image list and the output file"},
           {"three decimals", "--fps 29.975 l o", "--fps takes a positive number with at most two decimals"},
           {"zero rate", "--rate-hundredths 0 l o", "--rate-hundredths takes a positive whole number"},
           {"two rates", "--fps 1 --rate-hundredths 100 l o", "give the rate once"},
           {"unknown option", "--speed 3 l o", "unknown option --speed"},
           {"fit and fill", "--fit --fill l o", "give --fit or --fill, not both"},
           {"a colour of five digits", "--background '#12345' l o", "--background takes a colour such as #202020"},
           {"an unknown colour", "--background mauve l o", "--background takes a colour"},
           {"a timeline and a list", "--timeline t l o", "give the output file and --timeline FILE, no image list"},
           {"a timeline and in-betweens", "--in-between 2 --timeline t o", "give --in-between or --hold, --fade and"},
           {"a missing timeline", "--timeline " + shellQuoted(path("nope.txt")) + " o.avi", "cannot read the timeline"},
           {"missing list", shellQuoted(path("nope.txt")) + " " + shellQuoted(path("o.avi")),
            "cannot read the image list"},
           {"missing folder", shellQuoted(list) + " " + shellQuoted(path("no/o.avi")), "cannot create"},
           {"full disk", shellQuoted(list) + " /dev/full",
            "writing /dev/full failed: No space left on device; the file is incomplete"},
           {"too fast", "--fps 1000 --in-between 1001 " + shellQuoted(list) + " o.avi",
            "the frame rate must be above 0 and at most 1000000 frames per second"},
           {"hold past 64 bits of frames", "--fps 1000000 --hold 2000000000 -o o.avi a b",
            "--hold 2000000000 is more frames than a video holds at this rate"},
           {"fade past 64 bits of frames", "--fps 1000000 --fade 1844674408 -o o.avi a b",
            "--fade 1844674408 is more frames than a video holds at this rate"},
           {"hold past 32 bits of frames", "--hold 85899346 -o o.avi a b",
            "--hold 85899346 is more frames than a video holds at this rate"},
           {"too large",
            "--avi1 --fps 0.01 --in-between 100000000 " +
                shellQuoted(writeList({path("a.bmp"), path("a.bmp")}, "two.txt")) + " o.avi",
            "o.avi would be larger than 2048 MiB"}}) {
    SCOPED_TRACE(c.name);
    const auto result = run(c.arguments);
    EXPECT_NE(result.exitStatus, 0);
    EXPECT_NE(result.output.find("bmp2avi: " + c.message), std::string::npos) << result.output;
  }
  const auto warned =
      run(shellQuoted(writeList({path("a.bmp"), path("missing.bmp")}, "half.txt")) + " " + shellQuoted(path("w.avi")));
  EXPECT_EQ(warned.exitStatus, 0);
  EXPECT_NE(warned.output.find("warning: entry 2 \"" + path("missing.bmp") +
                               "\" cannot be opened (No such file or directory); it becomes a white pixel\n"),
            std::string::npos)
      << warned.output;
  EXPECT_NE(warned.output.find(" bytes, 1 entry became a white pixel\n"), std::string::npos) << warned.output;
  // A line of exactly 999 bytes and its line feed give two entries, the second blank.
  const std::string longLine = writeList({path("a.bmp"), std::string(999, 'x')}, "long.txt");
  const auto split = run(shellQuoted(longLine) + " " + shellQuoted(path("s.avi")));
  EXPECT_EQ(split.exitStatus, 0);
  EXPECT_NE(split.output.find("warning: line 2 of the list has 999 bytes or more"), std::string::npos) << split.output;
  EXPECT_NE(split.output.find(": 3 frames"), std::string::npos) << split.output;
  // A limit reached is said once, however many lines reach it.
  const std::string longLines =
      writeList({path("a.bmp"), std::string(999, 'x'), std::string(1200, 'y'), std::string(2000, 'z')}, "longer.txt");
  const auto once = run(shellQuoted(longLines) + " " + shellQuoted(path("t.avi")));
  EXPECT_EQ(once.exitStatus, 0);
  EXPECT_NE(once.output.find("a blank entry, a white pixel); so do 2 more lines\n"), std::string::npos) << once.output;
  EXPECT_EQ(once.output.find("warning: line 3"), std::string::npos) << once.output;
}

// Each entry that cannot be read is named once, with what keeps it out, as
// it is read: a 40000 x 40000 entry too, which only the pixel cap refuses.
TEST_F(Bmp2aviTool, SaysWhyEachEntryIsNotRead) {
  struct Case {
    const char* name;
    testing::BmpLayout layout;
    std::string reason;
  };
  const std::vector<Case> cases{
      {"logo.bmp", testing::withMasks(testing::headerLayout(2, 2, 32), 0xFF0000, 0xFF00, 0xFF),
       "is a 32-bit BMP with colour masks, which is not read"},
      {"rle.bmp", testing::headerLayout(2, 2, 8, 1), "is a run-length coded BMP, which is not read"},
      {"topdown.bmp", testing::headerLayout(2, -2, 24),
       "stores its top row first (a negative height), which is not read"},
      {"os2.bmp", testing::headerLayout(2, 2, 24, 7, 12), "has an OS/2 bitmap header, which is not read"},
      {"twobit.bmp", testing::headerLayout(2, 2, 2),
       "has 2 bits per pixel, which is not read (1, 4, 8, 16, 24 and 32 are)"},
      {"huge.bmp", testing::headerLayout(40000, 40000, 24),
       "has 40000 x 40000 pixels, more than the 1073741824 that are read"},
      {"photo.bmp", testing::headerLayout(2, 2, 24, 4), "holds a JPEG picture, which is not read"},
      {"empty.bmp", testing::headerLayout(0, 2, 24), "has no pixels (0 x 2)"}};
  std::vector<std::string> entries{solidImage("a.bmp", 2, 2, 0x102030)};
  for (const Case& c : cases) {
    testing::writeFileBytes(path(c.name), testing::encodeBmp(c.layout));
    entries.push_back(path(c.name));
  }
  testing::writeFileBytes(path("notes.bmp"), {'h', 'e', 'l', 'l', 'o'});
  testing::writeFileBytes(path("cut.bmp"), {'B', 'M', 0, 0, 0});
  entries.push_back(path("notes.bmp"));
  entries.push_back(path("cut.bmp"));
  entries.push_back(path("logo.bmp"));  // named again at its own place
  const auto result = run("--in-between 2 " + shellQuoted(writeList(entries)) + " " + shellQuoted(path("w.avi")));
  ASSERT_EQ(result.exitStatus, 0) << result.output;
  auto expectWarning = [&](std::size_t entry, const std::string& reason) {
    const std::string line = "bmp2avi: warning: entry " + std::to_string(entry) + " \"" + entries[entry - 1] + "\" " +
                             reason + "; it becomes a white pixel\n";
    const std::size_t at = result.output.find(line);
    EXPECT_NE(at, std::string::npos) << line << result.output;
    EXPECT_EQ(result.output.find(line, at + 1), std::string::npos) << "told twice: " << line;
  };
  for (std::size_t k = 0; k < cases.size(); ++k) expectWarning(k + 2, cases[k].reason);
  expectWarning(cases.size() + 2, "is not a BMP file");
  expectWarning(cases.size() + 3, "ends inside its BMP headers");
  expectWarning(cases.size() + 4, cases[0].reason);
  EXPECT_NE(result.output.find(", 11 entries became white pixels\n"), std::string::npos) << result.output;
}

// No work starts and no file changes when the output would replace
// something: an existing file without -y, or an input even with -y.
TEST_F(Bmp2aviTool, ReplacesNothingUnasked) {
  const std::string image = solidImage("a.bmp", 2, 2, 0x102030);
  const std::string list = writeList({image, image});
  const std::string missing = writeList({path("nope.bmp"), ""}, "missing.txt");
  const std::string half = writeList({image, path("nope.bmp")}, "half.txt");
  testing::writeFileBytes(path("old.avi"), {1, 2, 3});
  struct Case {
    const char* name;
    std::string arguments;
    std::string message;    // empty: succeeds
    std::string untouched;  // a file whose bytes must stay as they were
  };
  for (const Case& c : std::vector<Case>{
           {"existing output", shellQuoted(list) + " " + shellQuoted(path("old.avi")),
            "old.avi exists; give -y to replace it", path("old.avi")},
           {"the list as output", "-y " + shellQuoted(list) + " " + shellQuoted(list), "is also an input", list},
           {"an image as output", "-y -o " + shellQuoted(image) + " " + shellQuoted(image), "is also an input", image},
           {"strict", "--strict " + shellQuoted(half) + " " + shellQuoted(path("strict.avi")),
            "1 of 2 entries cannot be read, and --strict refuses them", ""},
           {"nothing readable", shellQuoted(missing) + " " + shellQuoted(path("none.avi")),
            "no entry of the list is a readable BMP file", ""},
           {"replaced with -y", "-y " + shellQuoted(list) + " " + shellQuoted(path("old.avi")), "", ""}}) {
    SCOPED_TRACE(c.name);
    const auto before = c.untouched.empty() ? std::vector<std::uint8_t>{} : testing::readFileBytes(c.untouched);
    const auto result = run(c.arguments);
    if (c.message.empty()) {
      EXPECT_EQ(result.exitStatus, 0) << result.output;
      continue;
    }
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    if (!c.untouched.empty()) {
      EXPECT_EQ(testing::readFileBytes(c.untouched), before);
    }
  }
  EXPECT_FALSE(exists("strict.avi"));
  EXPECT_FALSE(exists("none.avi"));
  EXPECT_GT(testing::readFileBytes(path("old.avi")).size(), 3u);
}

// The list read once, from wherever it comes, or the images as arguments:
// every form writes the same video as the list file does.
TEST_F(Bmp2aviTool, TakesTheImagesAsPeopleGiveThem) {
  const std::string a = solidImage("a.bmp", 3, 2, 0x112233);
  const std::string b = solidImage("b.bmp", 3, 2, 0x445566);
  const std::string list = writeList({a, b});
  ASSERT_EQ(run("--in-between 3 " + shellQuoted(list) + " " + shellQuoted(path("file.avi"))).exitStatus, 0);
  const auto expected = testing::readFileBytes(path("file.avi"));
  struct Case {
    const char* name;
    std::string command;
  };
  for (const Case& c : std::vector<Case>{
           {"standard input", "--in-between 3 - " + shellQuoted(path("out.avi")) + " < " + shellQuoted(list)},
           {"/dev/stdin", "--in-between 3 /dev/stdin " + shellQuoted(path("out.avi")) + " < " + shellQuoted(list)},
           {"arguments",
            "--in-between 3 -o " + shellQuoted(path("out.avi")) + " " + shellQuoted(a) + " " + shellQuoted(b)},
           {"a glob",
            "--in-between 3 -o " + shellQuoted(path("out.avi")) + " " + shellQuoted(folder_.path()) + "/*.bmp"}}) {
    SCOPED_TRACE(c.name);
    const auto result = run("-y " + c.command);
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(testing::readFileBytes(path("out.avi")), expected);
  }
  const auto piped = runCommand("cat " + shellQuoted(list) + " | " + shellQuoted(BMP2AVI_TOOL_PATH) +
                                " --in-between 3 - - 2>/dev/null | cat > " + shellQuoted(path("piped.avi")));
  EXPECT_EQ(piped.exitStatus, 0);
  EXPECT_EQ(testing::readFileBytes(path("piped.avi")), expected);
}

// A job longer than a second shows one line on a terminal that updates in
// place and is cleared at the end; none off a terminal or with --quiet.
TEST_F(Bmp2aviTool, ShowsProgressOnlyOnATerminal) {
  if (!testing::haveProgram("script")) GTEST_SKIP() << "script (util-linux) is not installed";
  // 1000 full-HD cross-fades to /dev/null on one thread: seconds on any
  // machine, even where the blend runs at the speed of memory.
  const std::string images = shellQuoted(solidImage("a.bmp", 1920, 1080, 0x102030)) + " " +
                             shellQuoted(solidImage("b.bmp", 1920, 1080, 0xF0E0D0));
  const std::string job = shellQuoted(BMP2AVI_TOOL_PATH) + " --fps 25 --fade 40 --threads 1 -y -o /dev/null " + images;
  auto inTerminal = [&](const std::string& options) {
    return runCommand("script -qfec " + shellQuoted(job + options) + " /dev/null < /dev/null").output;
  };
  const std::string shown = inTerminal("");
  EXPECT_NE(shown.find("\r\033[Kframe "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" of 1002, "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" MB/s, "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" left"), std::string::npos) << shown;
  // Cleared before anything else is said: what follows the last progress
  // line starts at a cleared line.
  const std::size_t last = shown.rfind(" left");
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(shown.compare(last + 5, 4, "\r\033[K"), 0) << shown;
  EXPECT_NE(shown.find("/dev/null: 1002 frames", last), std::string::npos) << shown;

  EXPECT_EQ(inTerminal(" --quiet").find("frame "), std::string::npos);
  const auto offTerminal = runCommand(job + " 2>&1");
  EXPECT_EQ(offTerminal.output.find("frame "), std::string::npos) << offTerminal.output;
  EXPECT_NE(offTerminal.output.find("/dev/null: 1002 frames"), std::string::npos) << offTerminal.output;
}

// A read that the system fails (here /proc/self/mem, whose first page is
// never mapped: EIO) stops every frame loop, the tool's own under --fit too,
// instead of leaving a white pixel where the picture was.
TEST_F(Bmp2aviTool, AReadTheSystemFailsStopsTheJob) {
  const std::string list = writeList({solidImage("a.bmp", 2, 2, 0x102030), "/proc/self/mem"});
  std::vector<std::string> options = {"", "--in-between 3", "--hold 1 --fade 1"};
#ifdef KESTRIO_HAVE_FIT
  options.push_back("--fit");
#endif
  for (const std::string& option : options) {
    SCOPED_TRACE(option);
    const auto result = run(option + " -y " + shellQuoted(list) + " " + shellQuoted(path("o.avi")));
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    EXPECT_NE(result.output.find("bmp2avi: the system failed a read of an image"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("white pixel"), std::string::npos) << result.output;
  }
}

// --fit scales each image into the frame whole and centred, on black, so
// a fade between a portrait and a landscape image stays in place.
TEST_F(Bmp2aviTool, FitsMixedOrientationsIntoTheFrame) {
#ifndef KESTRIO_HAVE_FIT
  GTEST_SKIP() << "bmp2avi was built without --fit (no stb_image_resize.h)";
#endif
  const std::string portrait = solidImage("portrait.bmp", 20, 40, 0xFF0000);    // becomes 18 x 36, columns 23 to 40
  const std::string landscape = solidImage("landscape.bmp", 80, 40, 0x00FF00);  // becomes 64 x 32, rows 2 to 33
  const auto result = run("--fit --size 64x36 --fps 1 --hold 1 --fade 1 -o " + shellQuoted(path("fit.avi")) + " " +
                          shellQuoted(portrait) + " " + shellQuoted(landscape));
  ASSERT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_NE(result.output.find(": 3 frames, 64 x 36, "), std::string::npos) << result.output;
  const auto avi = testing::readFileBytes(path("fit.avi"));
  const std::size_t frameBytes = 64 * 3 * 36;
  // (x, y) from the top-left corner; frames are stored bottom row first.
  auto red = [&](std::size_t frame, std::size_t x, std::size_t y) {
    return testing::frameAt(avi, frame, frameBytes).at((35 - y) * 64 * 3 + 3 * x + 2);
  };
  auto green = [&](std::size_t frame, std::size_t x, std::size_t y) {
    return testing::frameAt(avi, frame, frameBytes).at((35 - y) * 64 * 3 + 3 * x + 1);
  };
  struct Case {
    std::size_t frame, x, y;
    std::uint8_t red, green;
  };
  for (const Case c : {Case{0, 32, 18, 255, 0}, Case{0, 23, 0, 255, 0}, Case{0, 40, 35, 255, 0}, Case{0, 22, 18, 0, 0},
                       Case{0, 41, 18, 0, 0}, Case{2, 32, 18, 0, 255}, Case{2, 0, 2, 0, 255}, Case{2, 63, 33, 0, 255},
                       Case{2, 32, 1, 0, 0}, Case{2, 32, 34, 0, 0},
                       // Halfway: both pictures where they stood.
                       Case{1, 32, 18, 127, 127}, Case{1, 5, 18, 0, 127}, Case{1, 32, 1, 127, 0}}) {
    EXPECT_EQ(red(c.frame, c.x, c.y), c.red) << c.frame << " at " << c.x << ", " << c.y;
    EXPECT_EQ(green(c.frame, c.x, c.y), c.green) << c.frame << " at " << c.x << ", " << c.y;
  }
}

// A --fit video of every depth, both orientations, squares, pictures scaled
// down and up, one of the frame's own size and one cut short, held and
// faded, against the bytes recorded before the fit was rebuilt: any change
// to the resampling or its rounding shows in the checksum.
TEST_F(Bmp2aviTool, FitsEveryKindOfImageToTheRecordedBytes) {
#ifndef KESTRIO_HAVE_FIT
  GTEST_SKIP() << "bmp2avi was built without --fit (no stb_image_resize.h)";
#endif
  struct Picture {
    std::int32_t width, height;
    std::uint16_t bitCount;
    std::size_t keptBytes;  // 0: the whole file
  };
  const Picture pictures[] = {{61, 23, 24, 0},
                              {13, 37, 8, 0},
                              {17, 17, 4, 0},
                              {90, 30, 32, 0},
                              {7, 5, 1, 0},
                              {40, 30, 16, 0},
                              {50, 50, 24, 54 + 150 * 20 + 77}};
  std::vector<std::string> names;
  for (std::size_t k = 0; k < std::size(pictures); ++k) {
    const Picture& p = pictures[k];
    std::vector<std::uint8_t> bytes = testing::encodeBmp(testing::patterned(p.width, p.height, p.bitCount, k + 1));
    if (p.keptBytes > 0) bytes.resize(p.keptBytes);
    names.push_back(path(std::to_string(k) + ".bmp"));
    testing::writeFileBytes(names.back(), bytes);
  }
  std::string arguments =
      "--fit --size 40x30 --fps 4 --hold 0.25 --fade 0.5 --threads 1 -o " + shellQuoted(path("fit.avi"));
  for (const std::string& name : names) arguments.append(" ").append(shellQuoted(name));
  const auto result = run(arguments);
  ASSERT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_EQ(testing::sizeAndChecksum(testing::readFileBytes(path("fit.avi"))), "69088, 0x1872C32F5DCF064Bu");
}

// Files of a few hundred bytes that declare grids far wider or larger than
// the frame: the resampler never sees more than its int arithmetic takes,
// and the memory follows the frame (the child gets 256 MiB of address
// space), not the declared grid. 100 black pixels, then white beyond the end.
TEST_F(Bmp2aviTool, FitsDeclaredGridsOfAnySizeWithinTheFramesMemory) {
#ifndef KESTRIO_HAVE_FIT
  GTEST_SKIP() << "bmp2avi was built without --fit (no stb_image_resize.h)";
#endif
#ifdef KESTRIO_SANITIZED
  const std::string limit;  // the sanitizers reserve far more address space
#else
  const std::string limit = "ulimit -v 262144; ";
#endif
  struct Case {
    std::int32_t width, height;
  };
  for (const Case c : {Case{1 << 27, 1}, Case{1 << 28, 1}, Case{1 << 29, 1}, Case{1 << 30, 1}, Case{32768, 32768}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const std::string image = writeBmp("huge.bmp", testing::BmpLayout(c.width, c.height, 24, Bytes(300, 0)));
    ASSERT_EQ(testing::readFileBytes(image).size(), 354u);
    const auto result = runCommand(limit + shellQuoted(BMP2AVI_TOOL_PATH) + " -y --fit --size 64x64 -o " +
                                   shellQuoted(path("huge.avi")) + " " + shellQuoted(image) + " 2>&1");
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find(": 1 frames, 64 x 64, "), std::string::npos) << result.output;
    const auto frame = testing::frameAt(testing::readFileBytes(path("huge.avi")), 0, 64 * 64 * 3);
    // Stored rows, bottom first: a one-row picture is a strip across the
    // middle, on black; a square one fills the frame.
    const std::size_t middle = 31 * 64 * 3 + 32 * 3;
    EXPECT_EQ(frame.at(middle), 255);
    EXPECT_EQ(frame.at(middle + 2), 255);
    EXPECT_EQ(frame.at(63 * 64 * 3), c.height == 1 ? 0 : 255);
  }
}

// --pan-zoom starts where --fit stands, moves every frame, and writes the
// bytes recorded when it was built.
TEST_F(Bmp2aviTool, PansAndZoomsFromTheFittedFrameToTheRecordedBytes) {
#ifndef KESTRIO_HAVE_FIT
  GTEST_SKIP() << "bmp2avi was built without --fit (no stb_image_resize.h)";
#endif
  std::vector<std::string> entries;
  for (std::uint32_t k = 0; k < 3; ++k) {
    // Smooth, so that two good filters agree on the fitted frame.
    testing::BmpLayout layout(150 + 20 * k, 100, 24);
    layout.rows = testing::packRows(layout.width, layout.height, 24, [k](std::int32_t x, std::int32_t y) {
      return static_cast<std::uint32_t>(x + 40 * k) << 16 | static_cast<std::uint32_t>(y * 2) << 8 |
             static_cast<std::uint32_t>((x + y) / 2);
    });
    entries.push_back(writeBmp(std::to_string(k) + ".bmp", layout));
  }
  const std::string list = writeList(entries);
  const std::string job = " --size 96x64 --fps 10 --hold 0.5 --fade 0.3 " + shellQuoted(list) + " ";
  ASSERT_EQ(run("--fit" + job + shellQuoted(path("fit.avi"))).exitStatus, 0);
  const auto result = run("--pan-zoom 1.5" + job + shellQuoted(path("pan.avi")));
  ASSERT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_NE(result.output.find(": 21 frames, 96 x 64, "), std::string::npos) << result.output;
  const auto fit = testing::readFileBytes(path("fit.avi"));
  const auto pan = testing::readFileBytes(path("pan.avi"));
  const std::size_t frameBytes = 96 * 3 * 64;
  const auto first = testing::frameAt(pan, 0, frameBytes), fitted = testing::frameAt(fit, 0, frameBytes);
  int largest = 0;
  for (std::size_t i = 0; i < frameBytes; ++i) largest = std::max(largest, std::abs(first[i] - fitted[i]));
  EXPECT_LE(largest, 1);
  for (std::size_t frame = 1; frame < 5; ++frame) {
    EXPECT_FALSE(testing::frameAt(pan, frame, frameBytes) == testing::frameAt(pan, frame - 1, frameBytes)) << frame;
  }
  char recorded[64];
  std::snprintf(recorded, sizeof recorded, "%zu, 0x%016llXu", pan.size(),
                static_cast<unsigned long long>(testing::fnv1a64(pan)));
  EXPECT_EQ(pan.size(), 387808u) << recorded;
  EXPECT_EQ(testing::fnv1a64(pan), 0x96E5A91F4D5D3387u) << recorded;
  for (const char* wrong : {"0.5", "8.5", "1.234"}) {
    EXPECT_EQ(run(std::string("--pan-zoom ") + wrong + job + "o.avi").exitStatus, 2) << wrong;
  }
  // An entry that cannot be read stays its white pixel, still, as anywhere.
  const auto missing = run("-y --pan-zoom --size 96x64 --fps 10 --hold 0.3 -o " + shellQuoted(path("gap.avi")) + " " +
                           shellQuoted(entries[0]) + " " + shellQuoted(path("missing.bmp")));
  ASSERT_EQ(missing.exitStatus, 0) << missing.output;
  EXPECT_NE(missing.output.find("it becomes a white pixel"), std::string::npos) << missing.output;
  const auto gap = testing::readFileBytes(path("gap.avi"));
  for (const std::size_t frame : {3, 5}) {
    const auto bytes = testing::frameAt(gap, frame, frameBytes);
    EXPECT_EQ(bytes.at(0), 255);
    EXPECT_EQ(bytes.at(3), 0);
    EXPECT_EQ(bytes.at(frameBytes - 1), 0);
  }
}

TEST_F(Bmp2aviTool, AnyNumberOfThreadsWritesTheBytesOfOne) {
  // Frames large enough for the step kernels, of several sizes, so that
  // buffers are carried and read again between pairs; pictures of every
  // depth among them, which are unpacked (ahead, on a helper, where that
  // pays), of the frame's size, larger and smaller, and cut short.
  struct Entry {
    std::int32_t width, height;
    std::uint16_t depth;
    bool masks = false;
    std::size_t cutTo = 0;  // bytes kept; 0 for all
  };
  const Entry sizes[] = {{200, 120, 24},
                         {200, 120, 8},
                         {150, 90, 24},
                         {260, 140, 4},
                         {200, 120, 24},
                         {200, 120, 1},
                         {260, 140, 8},
                         {200, 120, 32},
                         {150, 90, 8},
                         {200, 120, 8, false, 15000},
                         {200, 120, 32, false, 50000},
                         {200, 120, 16, true},
                         {200, 120, 16, true, 30001},
                         {200, 120, 24}};
  std::vector<std::string> entries;
  for (std::size_t k = 0; k < std::size(sizes); ++k) {
    const Entry& e = sizes[k];
    testing::BmpLayout layout = testing::patterned(e.width, e.height, e.depth, static_cast<std::uint32_t>(k));
    if (e.masks) layout = testing::withMasks(layout, 0xF800, 0x07E0, 0x001F);
    Bytes bytes = testing::encodeBmp(layout);
    if (e.cutTo != 0) bytes.resize(e.cutTo);
    entries.push_back(path(std::to_string(k) + ".bmp"));
    testing::writeFileBytes(entries.back(), bytes);
  }
  // An entry that is not there: its warning told in its place.
  entries.insert(entries.begin() + 3, path("missing.bmp"));
  const std::string list = writeList(entries);
  // Frames of more than a MiB, whose steps the threads blend and write in
  // pieces, the last one short; the middle image smaller, so that rows of
  // the frame stay uncovered.
  std::vector<std::string> large;
  const std::int32_t largeSizes[][2] = {{720, 500}, {600, 420}, {720, 500}};
  for (std::size_t k = 0; k < std::size(largeSizes); ++k) {
    large.push_back(
        writeBmp("large" + std::to_string(k) + ".bmp",
                 testing::patterned(largeSizes[k][0], largeSizes[k][1], 24, static_cast<std::uint32_t>(k))));
  }
  const std::string largeList = writeList(large, "large.txt");
  // One frame of each, the library's in-between frames, and a slideshow's
  // holds and fades, of the BMP files as they are, in a frame of the first
  // one's size or another, and of images the tool fitted itself; --strict
  // refuses the list for its missing entry, in the same words.
  struct Job {
    std::string options;
    std::string list;
  };
  std::vector<Job> jobs{{"", list},
                        {"--in-between 2", list},
                        {"--in-between 7", list},
                        {"--fps 10 --hold 0.2 --fade 0.5", list},
                        {"--size 180x100 --fps 10 --hold 0.1 --fade 0.2", list},
                        {"--strict", list},
                        {"--in-between 4", largeList}};
#ifdef KESTRIO_HAVE_FIT
  jobs.push_back({"--fit --size 230x130 --fps 10 --hold 0.1 --fade 0.4", list});
  jobs.push_back({"--pan-zoom 1.3 --size 230x130 --fps 10 --hold 0.1 --fade 0.4", list});
#endif
  for (const auto& [job, jobList] : jobs) {
    const std::string output = " " + shellQuoted(jobList) + " " + shellQuoted(path("out.avi"));
    const auto one = run("-y " + job + " --threads 1" + output);
    ASSERT_EQ(one.exitStatus, job == "--strict" ? 1 : 0) << one.output;
    const std::vector<std::uint8_t> expected = one.exitStatus == 0 ? testing::readFileBytes(path("out.avi")) : Bytes{};
    for (const std::string threads : {"2", "3", "5", "8"}) {
      SCOPED_TRACE(threads + " threads, " + job);
      const auto many = run("-y " + job + " --threads " + threads + output);
      ASSERT_EQ(many.exitStatus, one.exitStatus) << many.output;
      EXPECT_EQ(many.output, one.output);
      if (one.exitStatus == 0) {
        EXPECT_TRUE(testing::readFileBytes(path("out.avi")) == expected);
      }
    }
  }
  const auto full = run("--in-between 9 --threads 4 " + shellQuoted(list) + " /dev/full");
  EXPECT_EQ(full.exitStatus, 1);
  EXPECT_NE(full.output.find("writing /dev/full failed"), std::string::npos) << full.output;
  for (const char* wrong : {"0", "65", "two"}) {
    EXPECT_EQ(run(std::string("--threads ") + wrong + " " + shellQuoted(list) + " o.avi").exitStatus, 2) << wrong;
  }
}

TEST_F(Bmp2aviTool, AHelperThatFailsEndsTheRunInOneLine) {
  // bmp2avi_failing_helpers fails its helpers' work from the third piece on:
  // the run ends with one line and status 1, neither hanging nor aborting.
  std::vector<std::string> entries;
  for (int k = 0; k < 4; ++k) {
    testing::BmpLayout layout(120, 80, 24);
    layout.rows = testing::packRows(layout.width, layout.height, 24, [k](std::int32_t x, std::int32_t y) {
      return static_cast<std::uint32_t>(x * 7 + y * 13 + k * 40);
    });
    entries.push_back(writeBmp("f" + std::to_string(k) + ".bmp", layout));
  }
  const std::string list = writeList(entries);
  const std::string output = path("failed.avi");
  std::vector<std::string> jobs{"--in-between 7"};
#ifdef KESTRIO_HAVE_FIT
  jobs.push_back("--pan-zoom 1.3 --size 320x192 --fps 10 --hold 2 --fade 0.4");
#endif
  const struct {
    const char* kind;
    std::string line;
  } failures[] = {
      {"bad_alloc", "bmp2avi: out of memory; " + output + ", if created, is incomplete\n"},
      {"other", "bmp2avi: a helper thread failed; " + output + ", if created, is incomplete\n"},
  };
  for (const std::string& job : jobs) {
    for (const auto& failure : failures) {
      SCOPED_TRACE(job + ", " + failure.kind);
      const auto result = runCommand("KESTRIO_HELPER_FAILURE=" + std::string(failure.kind) + " timeout 60 " +
                                     shellQuoted(BMP2AVI_FAILING_HELPERS) + " -y --threads 3 " + job + " " +
                                     shellQuoted(list) + " " + shellQuoted(output) + " 2>&1");
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.output, failure.line);
    }
  }
}

TEST_F(Bmp2aviTool, AListLongerThanMemoryEndsInOneLine) {
#ifdef KESTRIO_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
  // A list on standard input that never ends fills the 256 MiB the tool may
  // have: one line and status 1, not an abort.
  if (!testing::haveProgram("prlimit") || !testing::haveProgram("timeout")) GTEST_SKIP() << "needs prlimit and timeout";
  const auto result = runCommand("yes x | timeout 60 prlimit --as=268435456 " + shellQuoted(BMP2AVI_TOOL_PATH) + " - " +
                                 shellQuoted(path("endless.avi")) + " 2>&1");
  EXPECT_EQ(result.exitStatus, 1) << result.output;
  EXPECT_EQ(result.output,
            "bmp2avi: the image list from standard input is longer than this system's memory can hold\n");
#endif
}

TEST_F(Bmp2aviTool, HelpExplainsTheOptionsAndLimits) {
  const auto result = run("--help");
  EXPECT_EQ(result.exitStatus, 0);
  for (const char* topic : {"--fps", "--rate-hundredths", "--in-between", "2048 MiB", "1, 4, 8, 16, 24 or 32", "999",
                            "--hold", "--fade", "--fit", "--size", "--avi1", "--strict", "--quiet", "-y", "OpenDML",
                            "--hold 4 --fade 1.5 -o show.avi", "--fit --size 1920x1080", "| ffmpeg -i -"}) {
    EXPECT_NE(result.output.find(topic), std::string::npos) << topic;
  }
}

}  // namespace
}  // namespace kestrio
