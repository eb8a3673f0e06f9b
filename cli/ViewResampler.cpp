#include "cli/ViewResampler.h"

#include <algorithm>
#include <cmath>

namespace kestrio::cli {

double catmullRom(double x) {
  x = std::fabs(x);
  if (x < 1) return (1.5 * x - 2.5) * x * x + 1;
  if (x < 2) return ((-0.5 * x + 2.5) * x - 4) * x + 2;
  return 0;
}

AxisFilter::AxisFilter(double start, double length, std::int32_t outputs, std::int32_t pictureLength) {
  const double scale = length / outputs;  // picture pixels per output pixel
  const double widening = std::max(scale, 1.0);
  const double reach = 2 * widening;
  const auto reachTaps = static_cast<std::int32_t>(std::ceil(2 * reach)) + 1;
  taps_ = static_cast<std::size_t>(std::min(reachTaps, pictureLength));
  first_.resize(static_cast<std::size_t>(outputs));
  weights_.assign(evenTaps() * static_cast<std::size_t>(outputs), 0);
  std::vector<double> folded(taps_);
  for (std::int32_t o = 0; o < outputs; ++o) {
    const double centre = start + (o + 0.5) * scale;
    const auto low = static_cast<std::int32_t>(std::ceil(centre - reach - 0.5));
    // Every output takes the same number of pixels, the run moved inside
    // the picture; pixels past an edge fold onto the edge pixel, which the
    // moved run still holds.
    const std::int32_t first = std::clamp(low, 0, pictureLength - static_cast<std::int32_t>(taps_));
    std::fill(folded.begin(), folded.end(), 0.0);
    double sum = 0;
    for (std::int32_t k = 0; k < reachTaps; ++k) {
      const std::int32_t pixel = low + k;
      const double weight = catmullRom((pixel + 0.5 - centre) / widening);
      if (weight == 0) continue;
      folded[static_cast<std::size_t>(std::clamp(pixel, 0, pictureLength - 1) - first)] += weight;
      sum += weight;
    }
    first_[static_cast<std::size_t>(o)] = first;
    // Rounded to whole units, the rounding's remainder on the largest, so
    // that a flat picture stays flat.
    std::int16_t* whole = weights_.data() + evenTaps() * static_cast<std::size_t>(o);
    std::int32_t total = 0;
    std::size_t largest = 0;
    for (std::size_t k = 0; k < taps_; ++k) {
      whole[k] = static_cast<std::int16_t>(std::lround(folded[k] / sum * (1 << kWeightBits)));
      total += whole[k];
      if (std::fabs(folded[k]) > std::fabs(folded[largest])) largest = k;
    }
    whole[largest] = static_cast<std::int16_t>(whole[largest] + (1 << kWeightBits) - total);
  }
}

ViewResampler::ViewResampler(PictureBytes picture, ViewRect view, FrameSize output, const ResamplePasses& passes)
    : picture_(picture),
      output_(output),
      across_(view.left, view.width, output.width, picture.size.width),
      down_(view.bottom, view.height, output.height, picture.size.height),
      lowColumn_(across_.first(0)),
      highColumn_(across_.first(output.width - 1) + static_cast<std::int32_t>(across_.taps())),
      passes_(passes) {
  starts_.reserve(static_cast<std::size_t>(output.width));
  for (std::int32_t x = 0; x < output.width; ++x) starts_.push_back(3 * (across_.first(x) - lowColumn_));
}

void ViewResampler::resampleRows(std::int32_t from, std::int32_t to, std::uint8_t* out, std::size_t stride) const {
  const std::size_t pictureRow = 3 * static_cast<std::size_t>(picture_.size.width);
  const std::size_t span = 3 * static_cast<std::size_t>(highColumn_ - lowColumn_);
  const auto down = [&](std::int32_t row, std::int16_t* between) {
    passes_.down(down_.weights(row), down_.taps(),
                 picture_.bgr + pictureRow * static_cast<std::size_t>(down_.first(row)) +
                     3 * static_cast<std::size_t>(lowColumn_),
                 pictureRow, span, between);
  };
  if (passes_.blockAcross != nullptr) {
    // A block's rows filtered down, each to its own run of values; the
    // values past the span stay 0 for the taps that read beyond it.
    const std::size_t rowValues = (span + kBetweenSpare + 7) / 8 * 8;
    const std::size_t blockValues = rowValues * static_cast<std::size_t>(kBlockRows);
    std::vector<std::int16_t> between(blockValues), lanes(laneValues(across_.evenTaps()));
    for (std::int32_t row = from; row < to; row += kBlockRows) {
      const std::int32_t rows = std::min(kBlockRows, to - row);
      for (std::int32_t r = 0; r < rows; ++r) down(row + r, between.data() + rowValues * static_cast<std::size_t>(r));
      passes_.blockAcross(across_.weights(0), across_.evenTaps(), starts_.data(), output_.width, between.data(),
                          rowValues, rows, lanes.data(), out + stride * static_cast<std::size_t>(row), stride);
    }
    return;
  }
  // The picture's columns filtered down to one output row.
  std::vector<std::int16_t> between(span + kBetweenSpare);
  for (std::int32_t row = from; row < to; ++row) {
    down(row, between.data());
    passes_.across(across_.weights(0), across_.evenTaps(), starts_.data(), output_.width, between.data(),
                   out + stride * static_cast<std::size_t>(row));
  }
}

}  // namespace kestrio::cli
