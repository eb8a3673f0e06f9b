#include <gtest/gtest.h>

#include "conversion/FramePlan.h"
#include "tests/conversion/ConversionFixture.h"
#include "tests/support/FrameChunkOfImage.h"
#include "tests/support/ReferenceCrossFade.h"

namespace kestrio {
namespace {

using testing::crossFade;

using Runs = std::vector<FrameRun>;

TEST(FramePlan, SaysWhatEachFrameShows) {
  struct Case {
    const char* name;
    FramePlan plan;
    Runs runs;
  };
  for (const Case& c : std::vector<Case>{
           {"one frame an image", FramePlan::withInBetweens(3, 1), Runs{{0, 1, 0, 0}, {1, 1, 0, 0}, {2, 1, 0, 0}}},
           {"in-between frames", FramePlan::withInBetweens(3, 4), Runs{{0, 4, 4, 0}, {1, 4, 4, 0}, {2, 1, 0, 0}}},
           {"one image, in-between frames", FramePlan::withInBetweens(1, 4), Runs{{0, 1, 0, 0}}},
           {"hold and fade", FramePlan::holdAndFade(3, 50, 25),
            Runs{{0, 50, 0, 0}, {0, 25, 26, 1}, {1, 50, 0, 0}, {1, 25, 26, 1}, {2, 50, 0, 0}}},
           {"hold without fade", FramePlan::holdAndFade(2, 3, 0), Runs{{0, 3, 0, 0}, {1, 3, 0, 0}}},
           // Each image's own: a fade of no frames cuts, the last image's fade is never shown.
           {"each image its own hold and fade",
            FramePlan::perImage(std::vector<HoldAndFade>{{5, 2}, {1, 0}, {3, 4}, {2, 9}}),
            Runs{{0, 5, 0, 0}, {0, 2, 3, 1}, {1, 1, 0, 0}, {2, 3, 0, 0}, {2, 4, 5, 1}, {3, 2, 0, 0}}},
           {"the same times for each image are the common plan",
            FramePlan::perImage(std::vector<HoldAndFade>(3, HoldAndFade{50, 25})),
            FramePlan::holdAndFade(3, 50, 25).runs()}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.plan.runs(), c.runs);
    std::uint64_t frames = 0;
    for (const FrameRun& run : c.runs) frames += static_cast<std::uint64_t>(run.frames);
    EXPECT_EQ(c.plan.frameCount(), frames);
  }
  // Counted beyond what a file may hold, never wrapped.
  EXPECT_EQ(FramePlan::holdAndFade(3, INT32_MAX, INT32_MAX - 1).frameCount(),
            3ull * INT32_MAX + 2ull * (INT32_MAX - 1));
}

class HoldAndFadeConversion : public testing::ConversionFixture {};

// Every frame of a slideshow is the held image itself or the reference
// blend of the pair at its step, laid out as the writer lays out an image.
TEST_F(HoldAndFadeConversion, FramesAreTheHeldImagesAndTheReferenceBlend) {
  testing::BmpLayout first(4, 3, 24);
  first.rows =
      testing::packRows(4, 3, 24, [](std::int32_t x, std::int32_t y) { return 0x0F1E2Du * (1 + x) + 0x405060u * y; });
  const std::vector<std::string> names = {writeBmp("a.bmp", first), solidImage("b.bmp", 4, 3, 0xFF00FF),
                                          solidImage("c.bmp", 2, 5, 0x00FF00)};
  const std::string list = writeList(names);
  ConversionRequest request;
  const std::wstring listPath = testing::wideFromUtf8(list);
  const std::wstring aviPath = testing::wideFromUtf8(path("show.avi"));
  request.listPath = listPath.c_str();
  request.aviPath = aviPath.c_str();
  request.frameRateHundredths = 1000;
  ToolPolicies policies;
  policies.holdAndFade = HoldAndFade{2, 3};
  std::vector<std::int32_t> reported;
  policies.progress = [&reported](std::int32_t done, const AviStreamParams& params) {
    EXPECT_EQ(params.frameCount, 2 + 3 + 2 + 3 + 2);
    reported.push_back(done);
  };
  const ConversionOutcome outcome = convertImageList(request, policies);
  ASSERT_EQ(outcome.result, ConversionResult::written);
  EXPECT_EQ(outcome.params.frameCount, 12);
  EXPECT_EQ(outcome.params.frameRate, 10.0);  // the rate as given, not multiplied
  ASSERT_EQ(reported.size(), 12u);
  EXPECT_EQ(reported.back(), 12);

  std::vector<BitmapImage> images(3);
  for (std::size_t i = 0; i < 3; ++i) images[i].readBmp(testing::narrowFromUtf8(names[i]).c_str());
  auto chunkOf = [&](const BitmapImage& image) {
    auto bytes =
        testing::bytesWrittenBy([&](platform::BufferedOutput& out) { writeFrameChunk(out, image, outcome.params); });
    return std::vector<std::uint8_t>(bytes.begin() + 8, bytes.end());
  };
  auto blendOf = [&](std::size_t pair, std::int32_t step) {
    BitmapImage output;
    EXPECT_TRUE(output.setSize(images[pair].getWidth(), images[pair].getHeight()));
    crossFade(images[pair], images[pair + 1], step, 4, output);
    return chunkOf(output);
  };
  const std::vector<std::vector<std::uint8_t>> expected = {
      chunkOf(images[0]), chunkOf(images[0]), blendOf(0, 1), blendOf(0, 2), blendOf(0, 3),      chunkOf(images[1]),
      chunkOf(images[1]), blendOf(1, 1),      blendOf(1, 2), blendOf(1, 3), chunkOf(images[2]), chunkOf(images[2])};
  const auto avi = testing::readFileBytes(path("show.avi"));
  for (std::size_t frame = 0; frame < expected.size(); ++frame) {
    EXPECT_EQ(testing::frameAt(avi, frame, outcome.params.frameBytes), expected[frame]) << "frame " << frame;
  }
}

}  // namespace
}  // namespace kestrio
