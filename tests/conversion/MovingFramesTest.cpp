// The conversion's frames of moving views: each frame made afresh at its
// place in the image's time on screen, fades blending two such frames.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "conversion/ChannelBlend.h"
#include "tests/conversion/ConversionFixture.h"
#include "tests/support/Utf8Paths.h"

namespace kestrio {
namespace {

// Frames of one grey level that tells the entry and the frame's place:
// 40 × entry + position, every one of them; an entry that cannot be read
// stays its white pixel.
class CountingView final : public MovingView {
 public:
  CountingView(bool readable, std::size_t entry, FrameSize frame, std::vector<std::int32_t>& counts)
      : readable_(readable), entry_(entry), frame_(frame), counts_(counts) {}
  BmpFault fault() const override { return BmpFault::none; }
  void render(std::int32_t position, std::int32_t count, MadeImage& into) override {
    counts_[entry_] = count;
    if (!readable_) {
      into = MadeImage{};
      return;
    }
    into.size = frame_;
    into.bgr.assign(3 * static_cast<std::size_t>(frame_.width) * frame_.height,
                    static_cast<std::uint8_t>(40 * entry_ + position));
  }

 private:
  bool readable_;
  std::size_t entry_;
  FrameSize frame_;
  std::vector<std::int32_t>& counts_;
};

class MovingFrames : public testing::ConversionFixture {};

TEST_F(MovingFrames, EveryFrameShowsItsPlaceInTheImagesTimeOnScreen) {
  const std::vector<std::string> names{solidImage("a.bmp", 4, 2, 0), path("missing.bmp"), solidImage("c.bmp", 4, 2, 0)};
  const std::wstring avi = testing::wideFromUtf8(path("out.avi"));
  ConversionRequest request;
  request.aviPath = avi.c_str();
  ToolPolicies policies;
  policies.imageNames = &names;
  policies.holdAndFade = HoldAndFade{3, 2};
  std::vector<std::int32_t> counts(names.size(), 0);
  policies.makeView = [&counts](BmpRowReader& reader, std::size_t entry, FrameSize frame) {
    return std::make_unique<CountingView>(reader.accepted(), entry, frame, counts);
  };
  ASSERT_EQ(convertImageList(request, policies).result, ConversionResult::written);
  // On screen: a for its hold and the fade out (5), the unreadable entry
  // for both fades and its hold (7), c for the fade in and its hold (5).
  EXPECT_EQ(counts, (std::vector<std::int32_t>{5, 7, 5}));
  const auto file = testing::readFileBytes(path("out.avi"));
  const auto first = [&](std::size_t frame) { return testing::frameAt(file, frame, 4 * 3 * 2); };
  const auto blend = [](std::int32_t step, std::uint8_t u, std::uint8_t v) { return ChannelBlend(step, 3)(u, v); };
  // The white pixel sits at the bottom-left corner; a blend with it takes
  // black for the rest of the frame.
  struct Case {
    std::size_t frame;
    std::uint8_t corner, elsewhere;
  };
  for (const Case c : {Case{0, 0, 0}, Case{2, 2, 2}, Case{3, blend(1, 3, 255), blend(1, 3, 0)},
                       Case{4, blend(2, 4, 255), blend(2, 4, 0)}, Case{5, 255, 0}, Case{7, 255, 0},
                       Case{8, blend(1, 255, 80), blend(1, 0, 80)}, Case{9, blend(2, 255, 81), blend(2, 0, 81)},
                       Case{10, 82, 82}, Case{12, 84, 84}}) {
    SCOPED_TRACE("frame " + std::to_string(c.frame));
    EXPECT_EQ(first(c.frame).at(0), c.corner);
    EXPECT_EQ(first(c.frame).at(3 * 4 + 5), c.elsewhere);
  }
}

}  // namespace
}  // namespace kestrio
