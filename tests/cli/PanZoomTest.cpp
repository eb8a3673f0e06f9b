// --pan-zoom's views: the filter against a plain reference, the path's
// motion, and the frames on any number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cli/FrameThreads.h"
#include "cli/PanZoom.h"
#include "cli/ViewResampler.h"

namespace kestrio::cli {
namespace {

// A picture with detail at every scale: smooth ramps and hard steps.
std::vector<std::uint8_t> patternedPicture(FrameSize size) {
  std::vector<std::uint8_t> bgr;
  for (std::int32_t y = 0; y < size.height; ++y) {
    for (std::int32_t x = 0; x < size.width; ++x) {
      bgr.push_back(static_cast<std::uint8_t>(x * 255 / size.width));
      bgr.push_back(static_cast<std::uint8_t>((x / 3 + y / 5) % 2 * 200 + 20));
      bgr.push_back(static_cast<std::uint8_t>((x * 7919u + y * 104729u) % 256));
    }
  }
  return bgr;
}

// The reference, written plainly in double precision: output pixel (x, y)
// is the sum over picture pixels of k(dx / s) k(dy / s), with the filter
// widened by the scale s where it shrinks, pixels past an edge taken as
// the edge pixel, and the weights of each side summing to one.
std::vector<double> referenceWeights(double start, double length, std::int32_t outputs, std::int32_t pictureLength,
                                     std::int32_t output) {
  const double scale = length / outputs;
  const double widening = std::max(1.0, scale);
  const double centre = start + (output + 0.5) * scale;
  std::vector<double> weights(static_cast<std::size_t>(pictureLength), 0.0);
  double sum = 0;
  for (std::int32_t pixel = static_cast<std::int32_t>(std::floor(centre - 3 * widening));
       pixel <= static_cast<std::int32_t>(std::ceil(centre + 3 * widening)); ++pixel) {
    const double t = std::fabs(pixel + 0.5 - centre) / widening;
    const double k = t < 1 ? 1.5 * t * t * t - 2.5 * t * t + 1 : t < 2 ? -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2 : 0;
    weights[static_cast<std::size_t>(std::clamp(pixel, 0, pictureLength - 1))] += k;
    sum += k;
  }
  for (double& weight : weights) weight /= sum;
  return weights;
}

std::vector<std::uint8_t> referenceResample(const std::vector<std::uint8_t>& bgr, FrameSize picture, ViewRect view,
                                            FrameSize output) {
  std::vector<std::uint8_t> out;
  for (std::int32_t y = 0; y < output.height; ++y) {
    const auto wy = referenceWeights(view.bottom, view.height, output.height, picture.height, y);
    for (std::int32_t x = 0; x < output.width; ++x) {
      const auto wx = referenceWeights(view.left, view.width, output.width, picture.width, x);
      for (std::size_t c = 0; c < 3; ++c) {
        double value = 0;
        for (std::size_t j = 0; j < wy.size(); ++j) {
          if (wy[j] == 0) continue;  // a sum of zeros, skipped only for time
          for (std::size_t i = 0; i < wx.size(); ++i) {
            value += wy[j] * wx[i] * bgr[3 * (j * static_cast<std::size_t>(picture.width) + i) + c];
          }
        }
        out.push_back(static_cast<std::uint8_t>(std::clamp(std::floor(value + 0.5), 0.0, 255.0)));
      }
    }
  }
  return out;
}

// The largest difference of two byte strings of one length.
int largestDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  int largest = 0;
  for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

// Every set of passes this processor runs, plain C++ among them, gives the
// same bytes, within a level of the reference, however the rows are split
// among calls: some make blocks of rows at once.
TEST(ViewResampler, MatchesThePlainReferenceWithinOneLevelWithEveryPasses) {
  struct Case {
    const char* name;
    FrameSize picture;
    ViewRect view;
    FrameSize output;
  };
  for (const Case& c : {
           Case{"the whole picture, same size", {31, 17}, {0, 0, 31, 17}, {31, 17}},
           Case{"shifted by a fraction of a pixel", {31, 17}, {0.37, 0.81, 29.5, 15.25}, {31, 17}},
           Case{"shrunk by 1.4, seven taps", {70, 42}, {0, 0, 70, 42}, {50, 30}},
           Case{"shrunk by 2, nine taps", {90, 52}, {0.5, 0, 89.5, 52}, {45, 26}},
           Case{"shrunk by 2.6", {90, 52}, {0, 0, 90, 52}, {34, 20}},
           Case{"a corner enlarged", {40, 30}, {31.3, 0.2, 8.6, 6.1}, {37, 26}},
           Case{"shrunk across, enlarged up", {80, 10}, {1.5, 2.25, 70, 5.5}, {23, 19}},
           Case{"to one pixel", {12, 9}, {0, 0, 12, 9}, {1, 1}},
           Case{"one block of rows, odd width", {41, 16}, {0.3, 0, 40.2, 16}, {41, 16}},
           Case{"blocks and a part, shrunk by 1.25", {75, 50}, {0, 0, 75, 50}, {60, 40}},
           Case{"one pixel wide, rows in blocks", {5, 40}, {0, 0, 5, 40}, {1, 37}},
           Case{"shrunk by 3, taps counted at run time", {96, 60}, {0, 0, 96, 60}, {32, 20}},
           Case{"a picture narrower than the taps", {3, 20}, {0, 0, 3, 20}, {7, 35}},
           Case{"wide enough for stretches of columns", {260, 12}, {0.6, 0, 259, 12}, {200, 10}},
       }) {
    SCOPED_TRACE(c.name);
    const auto bgr = patternedPicture(c.picture);
    const auto reference = referenceResample(bgr, c.picture, c.view, c.output);
    std::vector<std::uint8_t> plain;
    for (const ResamplePasses& passes : passesThatRun()) {
      SCOPED_TRACE(passes.name);
      std::vector<std::uint8_t> made(3 * static_cast<std::size_t>(c.output.width) * c.output.height);
      ViewResampler({bgr.data(), c.picture}, c.view, c.output, passes)
          .resampleRows(0, c.output.height, made.data(), 3 * static_cast<std::size_t>(c.output.width));
      EXPECT_LE(largestDifference(made, reference), 1);
      if (plain.empty()) plain = made;
      EXPECT_TRUE(made == plain);
      // Runs of rows that cut blocks anywhere, as the frame's bands do.
      std::vector<std::uint8_t> inRuns(made.size());
      const ViewResampler resampler({bgr.data(), c.picture}, c.view, c.output, passes);
      const std::int32_t runs[] = {1, 15, 17, 5, 16, 2};
      for (std::int32_t row = 0, run = 0; row < c.output.height; ++run) {
        const std::int32_t end = std::min(c.output.height, row + runs[run % 6]);
        resampler.resampleRows(row, end, inRuns.data(), 3 * static_cast<std::size_t>(c.output.width));
        row = end;
      }
      EXPECT_TRUE(inRuns == made);
    }
  }
}

TEST(PanZoomPath, MovesOneWayFromTheWholePhotoToTheZoomedViewOrBack) {
  const FrameSize photo{4000, 3000};
  const double zoom = 1.25;
  for (std::size_t number = 0; number < 6; ++number) {
    SCOPED_TRACE("photo " + std::to_string(number));
    const bool zoomsIn = number % 2 == 0;
    const ViewRect whole = panZoomView(photo, zoom, number, zoomsIn ? 0.0 : 1.0);
    EXPECT_EQ(whole.left, 0);
    EXPECT_EQ(whole.bottom, 0);
    EXPECT_EQ(whole.width, 4000);
    EXPECT_EQ(whole.height, 3000);
    const ViewRect closest = panZoomView(photo, zoom, number, zoomsIn ? 1.0 : 0.0);
    EXPECT_NEAR(closest.width, 4000 / zoom, 1e-9);
    EXPECT_NEAR(closest.height, 3000 / zoom, 1e-9);
    EXPECT_GE(closest.left, 0);
    EXPECT_LE(closest.left + closest.width, 4000 + 1e-9);
    EXPECT_GE(closest.bottom, 0);
    EXPECT_LE(closest.bottom + closest.height, 3000 + 1e-9);
    // Every edge goes one way, at sub-pixel steps, in a photo's 200 frames.
    ViewRect last = panZoomView(photo, zoom, number, 0.0);
    for (int frame = 1; frame < 200; ++frame) {
      const ViewRect view = panZoomView(photo, zoom, number, frame / 199.0);
      const double moves[] = {view.left - last.left, view.bottom - last.bottom,
                              (last.left + last.width) - (view.left + view.width),
                              (last.bottom + last.height) - (view.bottom + view.height)};
      for (const double move : moves) {
        EXPECT_GE(zoomsIn ? move : -move, 0) << "frame " << frame;
        EXPECT_LT(std::fabs(move), 4) << "frame " << frame;
      }
      last = view;
    }
  }
  // Neighbours close in on different points.
  EXPECT_NE(panZoomView(photo, zoom, 0, 1.0).left, panZoomView(photo, zoom, 2, 1.0).left);
}

TEST(PanZoomView, FramesAreTheReferenceViewOnTheFittedAreaForAnyThreadCount) {
  const FrameSize photo{97, 61};
  const FrameSize frame{80, 64};
  const double zoom = 1.4;
  const FittedArea area = fittedArea(photo, frame);
  EXPECT_EQ(area.size, (FrameSize{80, 50}));
  EXPECT_EQ(area.bottom, 7);
  const auto bgr = patternedPicture(photo);
  std::vector<std::vector<std::uint8_t>> byThreads;
  for (const unsigned threads : {1u, 2u, 5u}) {
    FrameThreads frameThreads(threads);
    PanZoomView view({MadeImage{photo, bgr}, photo}, frame, zoom, 3, frameThreads);
    MadeImage rendered;
    std::vector<std::uint8_t> frames;
    for (std::int32_t position = 0; position < 5; ++position) {
      view.render(position, 5, rendered);
      ASSERT_EQ(rendered.size, frame);
      frames.insert(frames.end(), rendered.bgr.begin(), rendered.bgr.end());
    }
    byThreads.push_back(frames);
  }
  EXPECT_TRUE(byThreads[1] == byThreads[0]);
  EXPECT_TRUE(byThreads[2] == byThreads[0]);
  // Frame 2 of 5, cut out of the frame, against the reference; black bars.
  const std::size_t frameBytes = 3 * static_cast<std::size_t>(frame.width) * frame.height;
  const std::vector<std::uint8_t> middle(byThreads[0].begin() + 2 * frameBytes, byThreads[0].begin() + 3 * frameBytes);
  std::vector<std::uint8_t> inArea;
  for (std::int32_t row = area.bottom; row < area.bottom + area.size.height; ++row) {
    const auto start = middle.begin() + 3 * (static_cast<std::ptrdiff_t>(row) * frame.width + area.left);
    inArea.insert(inArea.end(), start, start + 3 * area.size.width);
  }
  EXPECT_LE(largestDifference(inArea, referenceResample(bgr, photo, panZoomView(photo, zoom, 3, 0.5), area.size)), 1);
  EXPECT_TRUE(std::all_of(middle.begin(), middle.begin() + 3 * frame.width * area.bottom,
                          [](std::uint8_t b) { return b == 0; }));
}

TEST(PanZoomView, AReducedPictureShowsTheSameView) {
  // A photo of 2 x 2 blocks and its picture averaged down by 2 show the
  // same frames, within a level.
  const FrameSize photo{60, 40};
  const FrameSize reduced{30, 20};
  const auto small = patternedPicture(reduced);
  std::vector<std::uint8_t> large;
  for (std::int32_t y = 0; y < photo.height; ++y) {
    for (std::int32_t x = 0; x < photo.width; ++x) {
      const auto at = small.begin() + 3 * ((y / 2) * reduced.width + x / 2);
      large.insert(large.end(), at, at + 3);
    }
  }
  FrameThreads threads(2);
  MadeImage fromLarge, fromSmall;
  PanZoomView({MadeImage{photo, large}, photo}, {30, 20}, 1.5, 0, threads).render(3, 4, fromLarge);
  PanZoomView({MadeImage{reduced, small}, photo, 2}, {30, 20}, 1.5, 0, threads).render(3, 4, fromSmall);
  EXPECT_LE(largestDifference(fromLarge.bgr, fromSmall.bgr), 40);  // block edges differ, not the place
  double sum = 0;
  for (std::size_t i = 0; i < fromLarge.bgr.size(); ++i) sum += std::abs(fromLarge.bgr[i] - fromSmall.bgr[i]);
  EXPECT_LT(sum / static_cast<double>(fromLarge.bgr.size()), 6);
}

TEST(FrameThreads, RunsEveryWorkHandedOverOnce) {
  std::vector<int> runs(200, 0);
  {
    FrameThreads threads(4);
    ASSERT_EQ(threads.helpers(), 3u);
    for (int& count : runs) threads.hand([&count] { ++count; });
  }  // the helpers finish what they were handed before they stop
  EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](int n) { return n == 1; }));
}

TEST(PanZoomView, APictureLargerThanTheClosestViewNeedsShowsTheSameViews) {
  // Shrunk once to what the closest view needs, the picture must still show
  // each frame's view in its place: a smooth picture, so that filtering
  // twice differs from filtering once by little, while a view misplaced by
  // half a picture pixel would differ by several levels.
  const FrameSize frame{80, 64};
  const double zoom = 1.5;
  struct Case {
    const char* name;
    FrameSize photo;
    std::int32_t reduction;
    std::size_t number;
  };
  for (const Case& c : {
           Case{"twice the size, zooming in", {240, 150}, 1, 0},
           Case{"twice the size, zooming out", {240, 150}, 1, 1},
           Case{"averaged down by 2, then still 1.6 times", {390, 244}, 2, 2},
       }) {
    SCOPED_TRACE(c.name);
    const FrameSize picture{c.photo.width / c.reduction, c.photo.height / c.reduction};
    std::vector<std::uint8_t> bgr;
    for (std::int32_t y = 0; y < picture.height; ++y) {
      for (std::int32_t x = 0; x < picture.width; ++x) {
        bgr.push_back(static_cast<std::uint8_t>(128 + 100 * std::sin(x * 0.13)));
        bgr.push_back(static_cast<std::uint8_t>(128 + 100 * std::cos(y * 0.11 + x * 0.05)));
        bgr.push_back(static_cast<std::uint8_t>(x * 255 / picture.width));
      }
    }
    const FittedArea area = fittedArea(c.photo, frame);
    FrameThreads threads(3);
    PanZoomView view({MadeImage{picture, bgr}, c.photo, c.reduction}, frame, zoom, c.number, threads);
    MadeImage rendered;
    for (std::int32_t position = 0; position < 5; ++position) {
      SCOPED_TRACE("frame " + std::to_string(position));
      view.render(position, 5, rendered);
      std::vector<std::uint8_t> inArea;
      for (std::int32_t row = area.bottom; row < area.bottom + area.size.height; ++row) {
        const auto start = rendered.bgr.begin() + 3 * (static_cast<std::ptrdiff_t>(row) * frame.width + area.left);
        inArea.insert(inArea.end(), start, start + 3 * area.size.width);
      }
      ViewRect wanted = panZoomView(c.photo, zoom, c.number, position / 4.0);
      const double unit = 1.0 / c.reduction;
      wanted = {wanted.left * unit, wanted.bottom * unit, wanted.width * unit, wanted.height * unit};
      const auto reference = referenceResample(bgr, picture, wanted, area.size);
      EXPECT_LE(largestDifference(inArea, reference), 4);
      double sum = 0;
      for (std::size_t i = 0; i < inArea.size(); ++i) sum += std::abs(inArea[i] - reference[i]);
      EXPECT_LT(sum / static_cast<double>(inArea.size()), 1);
    }
  }
}

}  // namespace
}  // namespace kestrio::cli
