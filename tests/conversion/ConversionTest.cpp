#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>

#include "tests/conversion/ConversionFixture.h"
#include "tests/support/BmpTestFiles.h"
#include "tests/support/Devices.h"
#include "tests/support/Matchers.h"
#include "tests/support/ReferenceCrossFade.h"

namespace kestrio {
namespace {

using testing::crossFade;

using testing::frameAt;
using testing::readFileBytes;
using testing::u32At;
using Bytes = std::vector<std::uint8_t>;

class Conversion : public testing::ConversionFixture {};

TEST(CrossFade, TruncatesTheExactDoubleBlend) {
  struct Case {
    std::uint8_t u, v;
    std::int32_t step, count;
    std::uint8_t expected;
  };
  for (const Case c :
       {Case{0, 255, 1, 2, 127}, Case{0, 255, 1, 3, 85}, Case{0, 255, 2, 3, 170}, Case{3, 3, 3, 10, 2},
        Case{255, 255, 3, 7, 254}, Case{77, 200, 0, 5, 77}, Case{200, 10, 1, 4, 152}, Case{255, 255, 0, 9, 255}}) {
    BitmapImage current, next, output;
    current.pixelAt(0, 0) = {c.u, c.u, c.u, 11};
    next.pixelAt(0, 0) = {c.v, c.v, c.v, 22};
    output.pixelAt(0, 0).alpha = 33;
    EXPECT_TRUE(crossFade(current, next, c.step, c.count, output));
    EXPECT_EQ(output.pixelAt(0, 0), (BgraPixel{c.expected, c.expected, c.expected, 33}))
        << int{c.u} << " to " << int{c.v} << " at " << c.step << "/" << c.count;
  }
}

TEST(CrossFade, ANextImageOfAnotherSizeLendsItsNearestEdge) {
  BitmapImage current, next, output;
  ASSERT_TRUE(current.setSize(3, 2));
  ASSERT_TRUE(output.setSize(3, 2));
  ASSERT_TRUE(next.setSize(2, 1));
  for (std::int32_t x = 0; x < 3; ++x) {
    for (std::int32_t y = 0; y < 2; ++y) current.pixelAt(x, y) = {0, 0, 0, 0};
  }
  next.pixelAt(0, 0) = {100, 0, 0, 0};
  next.pixelAt(1, 0) = {200, 0, 0, 0};
  crossFade(current, next, 1, 2, output);
  EXPECT_EQ(output.pixelAt(0, 1).blue, 50);
  EXPECT_EQ(output.pixelAt(2, 0).blue, 100);  // beyond next's width: its last column
  EXPECT_EQ(output.pixelAt(2, 1).blue, 100);  // and below its height: its last row
}

TEST_F(Conversion, InBetweenFramesLeadFromEachImageToTheNext) {
  const std::string list = writeList(
      {solidImage("a.bmp", 1, 1, 0x000000), solidImage("b.bmp", 1, 1, 0xFF8040), solidImage("c.bmp", 1, 1, 0x102030)});
  const ConversionOutcome outcome = convert(list, path("out.avi"), 2500, 4);
  ASSERT_EQ(outcome.result, ConversionResult::written);
  const Bytes avi = readFileBytes(path("out.avi"));
  ASSERT_EQ(avi.size(), outcome.fileBytes);
  EXPECT_EQ(u32At(avi, 48), 9u);      // dwTotalFrames
  EXPECT_EQ(u32At(avi, 32), 10000u);  // 25 images a second, 4 frames each: 100 frames a second
  EXPECT_DOUBLE_EQ(outcome.params.frameRate, 100.0);
  // Red goes 0 → 255 → 16 in steps of a quarter, truncated.
  const std::uint8_t reds[] = {0, 63, 127, 191, 255, 195, 135, 75, 16};
  for (std::size_t frame = 0; frame < 9; ++frame) EXPECT_EQ(frameAt(avi, frame, 4)[2], reds[frame]) << frame;
  EXPECT_EQ(frameAt(avi, 4, 4), (Bytes{0x40, 0x80, 0xFF, 0}));  // each listed image is a frame unchanged
}

TEST_F(Conversion, FrameCountsAndRates) {
  const std::string one = writeList({solidImage("a.bmp", 2, 2, 0x112233)}, "one.txt");
  const std::string three = writeList({path("a.bmp"), path("a.bmp"), path("a.bmp")}, "three.txt");
  struct Case {
    const char* name;
    std::string list;
    std::int32_t rate, inBetween;
    std::uint32_t frames, micros;
    double frameRate;
  };
  for (const Case& c :
       std::vector<Case>{{"one image, count 4: rate still multiplied", one, 2500, 4, 1, 10000, 100.0},
                         {"25 per second", three, 2500, 1, 3, 40000, 25.0},
                         {"29.97 per second", three, 2997, 0, 3, 33366, 29.97},
                         {"count 0 is 1", three, 2500, 0, 3, 40000, 25.0},
                         {"negative count is 1", three, 2500, -7, 3, 40000, 25.0},
                         {"count 2", three, 100, 2, 5, 500000, 2.0},
                         {"one hundredth", three, 1, 1, 3, 100000000, 0.01},
                         {"a million a second, the most the file states", three, 100000, 1000, 2001, 1, 1000000.0}}) {
    SCOPED_TRACE(c.name);
    const ConversionOutcome outcome = convert(c.list, path("out.avi"), c.rate, c.inBetween);
    ASSERT_EQ(outcome.result, ConversionResult::written);
    const Bytes avi = readFileBytes(path("out.avi"));
    EXPECT_EQ(u32At(avi, 48), c.frames);
    EXPECT_EQ(u32At(avi, 140), c.frames);
    EXPECT_EQ(u32At(avi, 32), c.micros);
    EXPECT_EQ(u32At(avi, 128), c.micros);
    EXPECT_DOUBLE_EQ(outcome.params.frameRate, c.frameRate);
  }
}

TEST_F(Conversion, UnreadableEntriesStandInAsAWhitePixel) {
  const std::string list = writeList({solidImage("a.bmp", 2, 1, 0x102030), "", path("missing.bmp")});
  ASSERT_EQ(convert(list, path("out.avi")).result, ConversionResult::written);
  const Bytes avi = readFileBytes(path("out.avi"));
  EXPECT_EQ(frameAt(avi, 0, 8), (Bytes{0x30, 0x20, 0x10, 0x30, 0x20, 0x10, 0, 0}));
  EXPECT_EQ(frameAt(avi, 1, 8), (Bytes{255, 255, 255, 0, 0, 0, 0, 0}));
  EXPECT_EQ(frameAt(avi, 2, 8), (Bytes{255, 255, 255, 0, 0, 0, 0, 0}));
}

// Each image is opened once a call: the first entry's reader, opened for
// the frame size, writes its first frame, and a fade's next image stays in
// memory for the pair that starts with it. An entry that cannot be read is
// told once, with why, wherever and however often it stands.
TEST_F(Conversion, OpensEachImageOnceAndTellsEachRefusalOnce) {
  auto narrow = [](const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    for (const std::string& name : paths) names.push_back(testing::narrowFromUtf8(name));
    return names;
  };
  const std::vector<std::string> images = narrow(
      {solidImage("a.bmp", 4, 3, 0x102030), solidImage("b.bmp", 4, 3, 0x405060), solidImage("c.bmp", 4, 3, 0x708090)});
  const std::vector<std::string> withGaps =
      narrow({path("a.bmp"), path("b.bmp"), path("missing.bmp"), path("c.bmp"), path("missing.bmp")});
  struct Case {
    const char* name;
    std::int32_t inBetween;
    std::optional<HoldAndFade> holdAndFade;
    std::optional<FrameSize> frameSize;
  };
  for (const Case& c :
       {Case{"a frame each", 0, {}, {}}, Case{"in-between frames", 3, {}, {}},
        Case{"hold and fade", 0, HoldAndFade{2, 3}, {}}, Case{"a frame size of its own", 2, {}, FrameSize{5, 5}}}) {
    for (const std::vector<std::string>* names : {&images, &withGaps}) {
      SCOPED_TRACE(std::string(c.name) + (names == &images ? "" : ", with entries that cannot be read"));
      std::map<std::string, int> opened;
      std::vector<std::size_t> refused;
      const std::wstring avi = testing::wideFromUtf8(path("out.avi"));
      ConversionRequest request;
      request.aviPath = avi.c_str();
      request.inBetweenCount = c.inBetween;
      ToolPolicies policies;
      policies.imageNames = names;
      policies.holdAndFade = c.holdAndFade;
      policies.frameSize = c.frameSize;
      policies.openImage = [&opened](const std::string& name) {
        ++opened[name];
        return openBmpFile(name.c_str());
      };
      policies.refusedEntry = [&refused](std::size_t entry, const BmpReport& report) {
        EXPECT_EQ(report.verdict, BmpVerdict::notOpened);
        refused.push_back(entry);
      };
      ASSERT_EQ(convertImageList(request, policies).result, ConversionResult::written);
      if (names == &images) {
        EXPECT_EQ(opened, (std::map<std::string, int>{{images[0], 1}, {images[1], 1}, {images[2], 1}}));
        EXPECT_TRUE(refused.empty());
      } else {
        EXPECT_EQ(refused, (std::vector<std::size_t>{2, 4}));
      }
    }
  }
}

TEST_F(Conversion, AnUnreadableFirstEntryMakesEveryFrameOnePixel) {
  const std::string list = writeList({path("missing.bmp"), solidImage("big.bmp", 5, 5, 0x0000FF)});
  ASSERT_EQ(convert(list, path("out.avi")).result, ConversionResult::written);
  const Bytes avi = readFileBytes(path("out.avi"));
  EXPECT_EQ(u32At(avi, 64), 1u);
  EXPECT_EQ(u32At(avi, 68), 1u);
  EXPECT_EQ(avi.size(), avi::kFirstFrameOffset + 2 * 12 + 8 + 32);
  EXPECT_EQ(frameAt(avi, 1, 4), (Bytes{0xFF, 0, 0, 0}));  // the 5 × 5 image's bottom-left pixel
}

TEST_F(Conversion, RefusalsLeaveTheOutputAsItWas) {
  const std::string list = writeList({solidImage("a.bmp", 1, 1, 0)});
  const std::string empty = writeList({}, "empty.txt");
  testing::writeFileBytes(path("existing.avi"), {1, 2, 3});
  struct Case {
    const char* name;
    std::string list;
    std::int32_t rate;
    ConversionResult result;
    std::int32_t inBetween = 0;
  };
  for (const Case& c : std::vector<Case>{
           {"missing list", path("missing.txt"), 2500, ConversionResult::listUnusable},
           {"a folder as list", folder_.path(), 2500, ConversionResult::listUnusable},
           {"empty list", empty, 2500, ConversionResult::listUnusable},
           {"missing list and no rate", path("missing.txt"), 0, ConversionResult::listUnusable},
           {"rate 0", list, 0, ConversionResult::badFrameRate},
           {"negative rate", list, -2500, ConversionResult::badFrameRate},
           // The headers count a frame's time in whole microseconds.
           {"a hundredth above a million a second", list, 100000001, ConversionResult::badFrameRate},
           {"rate times in-between count above a million", list, 1000000, ConversionResult::badFrameRate, 101},
           {"in-between count alone above a million", list, 100, ConversionResult::badFrameRate, 1000001}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(convert(c.list, path("new.avi"), c.rate, c.inBetween).result, c.result);
    EXPECT_FALSE(exists("new.avi"));
    EXPECT_EQ(convert(c.list, path("existing.avi"), c.rate, c.inBetween).result, c.result);
    EXPECT_EQ(readFileBytes(path("existing.avi")), (Bytes{1, 2, 3}));
  }
  EXPECT_EQ(convert(list, path("no such folder/out.avi")).result, ConversionResult::cannotCreate);
}

TEST_F(Conversion, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsCreated) {
  const std::string list = writeList({solidImage("a.bmp", 2, 1, 0x010203), solidImage("b.bmp", 1, 1, 0x040506)});
  std::filesystem::create_hard_link(path("b.bmp"), path("b-link.bmp"));
  struct Case {
    const char* name;
    std::string aviPath;
    ClashingInput clashing;
  };
  for (const Case& c : std::vector<Case>{{"the list", list, {true, 0}},
                                         {"the list by another spelling", folder_.path() + "/./list.txt", {true, 0}},
                                         {"the second image", path("b.bmp"), {false, 1}},
                                         {"a hard link to an image", path("b-link.bmp"), {false, 1}}}) {
    SCOPED_TRACE(c.name);
    const Bytes before = readFileBytes(c.aviPath);
    for (const std::int32_t inBetween : {0, 3}) {
      const ConversionOutcome outcome = convert(list, c.aviPath, 2500, inBetween);
      EXPECT_EQ(outcome.result, ConversionResult::cannotCreate);
      EXPECT_EQ(outcome.clashingInput, c.clashing);
      EXPECT_EQ(readFileBytes(c.aviPath), before);
    }
  }
  EXPECT_EQ(convert(list, path("out.avi")).result, ConversionResult::written);
  EXPECT_EQ(convert(list, path("out.avi")).result, ConversionResult::written);  // an earlier output is no input
}

TEST_F(Conversion, TheSizeLimitIsExactly2048MiB) {
  // Two 2 × 1 images (8-byte frames, 32 bytes a frame with its index entry)
  // and 67108857 frames make a RIFF size of exactly 2^31.
  const std::string list = writeList({solidImage("a.bmp", 2, 1, 0x010203), solidImage("b.bmp", 2, 1, 0x040506)});
  testing::writeFileBytes(path("existing.avi"), {9});
  const ConversionOutcome refused = convert(list, path("existing.avi"), 1, 67108857);
  EXPECT_EQ(refused.result, ConversionResult::tooLarge);
  EXPECT_EQ(computeRiffSize(refused.params), 2147483648u + 32);
  EXPECT_EQ(readFileBytes(path("existing.avi")), (Bytes{9}));

  const ConversionOutcome accepted = convert(list, testing::kNullDevice, 1, 67108856);
  EXPECT_EQ(accepted.result, ConversionResult::written);
  EXPECT_EQ(computeRiffSize(accepted.params), 2147483648u);
  EXPECT_EQ(accepted.fileBytes, 2147483648u + 8);
}

TEST_F(Conversion, AFrameTooLargeIsRefusedFromTheHeadersAlone) {
  // 40000 × 40000 at 24 bits: 4.8 GB a frame, refused before any pixel is read.
  const testing::BmpLayout huge(40000, 40000, 24);
  const std::string list = writeList({writeBmp("huge.bmp", huge)});
  const ConversionOutcome outcome = convert(list, path("out.avi"));
  EXPECT_EQ(outcome.result, ConversionResult::tooLarge);
  EXPECT_EQ(outcome.params.frameBytes, 4800000000u);
  EXPECT_FALSE(exists("out.avi"));
}

TEST_F(Conversion, AFailedWriteIsReportedAndStopsTheConversion) {
  if (testing::kFullDevice == nullptr) GTEST_SKIP() << "no device here that is always full";
  const std::string list = writeList({solidImage("a.bmp", 64, 64, 0x102030), path("a.bmp"), path("a.bmp")});
  EXPECT_EQ(convert(list, testing::kFullDevice, 2500, 50).result, ConversionResult::writeFailed);
}

TEST_F(Conversion, ImagesOfOtherSizesAreFittedToTheFrame) {
  const std::string list = writeList(
      {solidImage("a.bmp", 2, 2, 0x0A0B0C), solidImage("b.bmp", 3, 1, 0x010203), solidImage("c.bmp", 1, 3, 0x040506)});
  ASSERT_EQ(convert(list, path("out.avi")).result, ConversionResult::written);
  const Bytes avi = readFileBytes(path("out.avi"));
  EXPECT_EQ(frameAt(avi, 1, 16), (Bytes{3, 2, 1, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(frameAt(avi, 2, 16), (Bytes{6, 5, 4, 0, 0, 0, 0, 0, 6, 5, 4, 0, 0, 0, 0, 0}));
}

TEST_F(Conversion, FramesWiderThanTheOutputBufferComeOutWhole) {
  // 400000 pixels make a 1.2 MB row, more than the output buffer holds at once.
  testing::BmpLayout wide(400000, 1, 24);
  wide.rows = testing::packRows(
      wide.width, 1, 24, [](std::int32_t x, std::int32_t) { return static_cast<std::uint32_t>(x * 2654435761u); });
  const std::string list = writeList({writeBmp("wide.bmp", wide), ""});
  ASSERT_EQ(convert(list, path("out.avi")).result, ConversionResult::written);
  const Bytes avi = readFileBytes(path("out.avi"));
  EXPECT_EQ(frameAt(avi, 0, 1200000), wide.rows);
  Bytes white(1200000, 0);
  std::fill(white.begin(), white.begin() + 3, 255);
  EXPECT_EQ(frameAt(avi, 1, 1200000), white);
}

}  // namespace
}  // namespace kestrio
