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
  taps_ = static_cast<std::size_t>(std::ceil(2 * reach)) + 1;
  first_.resize(static_cast<std::size_t>(outputs));
  count_.resize(static_cast<std::size_t>(outputs));
  weights_.assign(taps_ * static_cast<std::size_t>(outputs), 0.0f);
  std::vector<double> folded(taps_);
  for (std::int32_t o = 0; o < outputs; ++o) {
    const double centre = start + (o + 0.5) * scale;
    const auto low = static_cast<std::int32_t>(std::ceil(centre - reach - 0.5));
    // Pixels past an edge fold onto the edge pixel, so the window, clamped
    // into the picture, is never longer than the unclamped one.
    const std::int32_t lowest = std::clamp(low, 0, pictureLength - 1);
    std::fill(folded.begin(), folded.end(), 0.0);
    std::int32_t highest = lowest;
    double sum = 0;
    for (std::size_t k = 0; k < taps_; ++k) {
      const std::int32_t pixel = low + static_cast<std::int32_t>(k);
      const double weight = catmullRom((pixel + 0.5 - centre) / widening);
      if (weight == 0) continue;
      const std::int32_t at = std::clamp(pixel, 0, pictureLength - 1);
      folded[static_cast<std::size_t>(at - lowest)] += weight;
      highest = std::max(highest, at);
      sum += weight;
    }
    const auto index = static_cast<std::size_t>(o);
    first_[index] = lowest;
    count_[index] = highest - lowest + 1;
    for (std::int32_t k = 0; k < count_[index]; ++k) {
      weights_[taps_ * index + static_cast<std::size_t>(k)] =
          static_cast<float>(folded[static_cast<std::size_t>(k)] / sum);
    }
  }
}

ViewResampler::ViewResampler(PictureBytes picture, ViewRect view, FrameSize output)
    : picture_(picture),
      output_(output),
      across_(view.left, view.width, output.width, picture.size.width),
      down_(view.bottom, view.height, output.height, picture.size.height),
      lowColumn_(across_.first(0)),
      highColumn_(across_.first(output.width - 1) + across_.count(output.width - 1)) {}

void ViewResampler::resampleRows(std::int32_t from, std::int32_t to, std::uint8_t* out, std::size_t stride) const {
  const std::size_t pictureRow = 3 * static_cast<std::size_t>(picture_.size.width);
  const std::size_t span = 3 * static_cast<std::size_t>(highColumn_ - lowColumn_);
  std::vector<float> column(span);  // the picture's columns filtered down to one output row
  for (std::int32_t row = from; row < to; ++row) {
    std::fill(column.begin(), column.end(), 0.0f);
    const float* down = down_.weights(row);
    for (std::int32_t k = 0; k < down_.count(row); ++k) {
      const std::uint8_t* pixels = picture_.bgr + pictureRow * static_cast<std::size_t>(down_.first(row) + k) +
                                   3 * static_cast<std::size_t>(lowColumn_);
      const float weight = down[k];
      for (std::size_t i = 0; i < span; ++i) column[i] += weight * static_cast<float>(pixels[i]);
    }
    std::uint8_t* target = out + stride * static_cast<std::size_t>(row);
    for (std::int32_t x = 0; x < output_.width; ++x) {
      const float* across = across_.weights(x);
      const float* taken = column.data() + 3 * static_cast<std::size_t>(across_.first(x) - lowColumn_);
      float blue = 0, green = 0, red = 0;
      for (std::int32_t k = 0; k < across_.count(x); ++k) {
        blue += across[k] * taken[3 * k];
        green += across[k] * taken[3 * k + 1];
        red += across[k] * taken[3 * k + 2];
      }
      const auto level = [](float value) { return static_cast<std::uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f)); };
      target[3 * x] = level(blue);
      target[3 * x + 1] = level(green);
      target[3 * x + 2] = level(red);
    }
  }
}

}  // namespace kestrio::cli
