#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitmap/FrameSize.h"
#include "cli/ResamplePasses.h"

namespace kestrio::cli {

// A rectangle of a picture in its own pixel units, from its left and bottom
// edges: pixel (i, j) covers i to i + 1 across and j to j + 1 up. Any real
// position and size, so a view can move by a fraction of a pixel.
struct ViewRect {
  double left = 0;
  double bottom = 0;
  double width = 1;
  double height = 1;
};

// Blue, green, red bytes, bottom row first, rows unpadded.
struct PictureBytes {
  const std::uint8_t* bgr = nullptr;
  FrameSize size;
};

// The Catmull-Rom cubic: smooth, sharp, and exact on pixels it lands on.
double catmullRom(double x);

// The filter along one side: for each output pixel, the run of picture
// pixels it takes, of one length for all, and their weights in whole
// 1/16384s that sum to exactly 16384, padded with a 0 to an even count.
// Shrinking widens the filter by the scale, so every picture pixel counts;
// pixels beyond the edge are the edge.
class AxisFilter {
 public:
  AxisFilter(double start, double length, std::int32_t outputs, std::int32_t pictureLength);

  std::int32_t first(std::int32_t output) const { return first_[static_cast<std::size_t>(output)]; }
  std::size_t taps() const { return taps_; }
  std::size_t evenTaps() const { return taps_ + taps_ % 2; }
  const std::int16_t* weights(std::int32_t output) const {
    return weights_.data() + evenTaps() * static_cast<std::size_t>(output);
  }

 private:
  std::size_t taps_;
  std::vector<std::int32_t> first_;
  std::vector<std::int16_t> weights_;
};

// One view of a picture resampled to an output size, separably: down the
// picture's columns, then across, in whole numbers. Each output row is made
// alone from the same weights, so rows split across threads, and any of
// the passes, give the same bytes.
class ViewResampler {
 public:
  ViewResampler(PictureBytes picture, ViewRect view, FrameSize output, const ResamplePasses& passes = fastestPasses());

  // Output rows [from, to) into `out`, row r at out + r * stride.
  void resampleRows(std::int32_t from, std::int32_t to, std::uint8_t* out, std::size_t stride) const;

 private:
  PictureBytes picture_;
  FrameSize output_;
  AxisFilter across_;
  AxisFilter down_;
  std::int32_t lowColumn_;   // the picture columns any output pixel takes
  std::int32_t highColumn_;  // one past them
  const ResamplePasses& passes_;
  std::vector<std::int32_t> starts_;  // each output pixel's first value between the passes
};

}  // namespace kestrio::cli
