#include "cli/ViewResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
  weights_.assign(taps_ * static_cast<std::size_t>(outputs), 0.0f);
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
    const auto index = static_cast<std::size_t>(o);
    first_[index] = first;
    for (std::size_t k = 0; k < taps_; ++k) weights_[taps_ * index + k] = static_cast<float>(folded[k] / sum);
  }
}

namespace {

// Where the system loads code for the processor at hand, the two passes
// are also built for AVX2: the same IEEE operations, on wider vectors, so
// the same bytes on any processor.
#if defined(__linux__) && defined(__x86_64__) && !defined(__clang__)
#  define KESTRIO_WIDER_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#  define KESTRIO_WIDER_VECTORS
#endif

// `taps` picture rows from `pixels` on, `rowBytes` apart, weighed into the
// `span` floats of `column`; two rows a pass, so the column is read and
// written half as often.
KESTRIO_WIDER_VECTORS void downRow(const float* weights, std::size_t taps, const std::uint8_t* pixels,
                                   std::size_t rowBytes, std::size_t span, float* column) {
  std::size_t k = 0;
  if (taps % 2 == 1) {
    for (std::size_t i = 0; i < span; ++i) column[i] = weights[0] * static_cast<float>(pixels[i]);
    k = 1;
  } else {
    std::fill(column, column + span, 0.0f);
  }
  for (; k < taps; k += 2) {
    const std::uint8_t* lower = pixels + rowBytes * k;
    const std::uint8_t* upper = lower + rowBytes;
    const float w0 = weights[k], w1 = weights[k + 1];
    for (std::size_t i = 0; i < span; ++i) {
      column[i] += w0 * static_cast<float>(lower[i]) + w1 * static_cast<float>(upper[i]);
    }
  }
}

// Blue, green, red and one lane to spare: a pixel's three sums in one
// vector operation, each lane the same IEEE single operations as alone.
using Lanes = float __attribute__((vector_size(16)));
using Levels = std::int32_t __attribute__((vector_size(16)));

// One output row across, from the row filtered down (padded by one float
// past its end, for the spare lane of the last pixel); with the taps known
// at compile time for the common scales, so the loop unrolls.
template <std::size_t kTaps>
KESTRIO_WIDER_VECTORS void acrossRow(const AxisFilter& across, std::size_t taps, std::int32_t lowColumn,
                                     const float* column, std::int32_t width, std::uint8_t* target) {
  const std::size_t count = kTaps != 0 ? kTaps : taps;
  for (std::int32_t x = 0; x < width; ++x) {
    const float* weights = across.weights(x);
    const float* taken = column + 3 * static_cast<std::size_t>(across.first(x) - lowColumn);
    Lanes sum{0, 0, 0, 0};
    for (std::size_t k = 0; k < count; ++k) {
      Lanes pixel;
      std::memcpy(&pixel, taken + 3 * k, sizeof pixel);
      sum += weights[k] * pixel;
    }
    // Rounded and clamped to a level in all lanes at once.
    const Lanes zero{0, 0, 0, 0}, top{255, 255, 255, 255};
    Lanes level = sum + 0.5f;
    level = level < zero ? zero : level;
    level = level > top ? top : level;
    const Levels whole = __builtin_convertvector(level, Levels);
    target[3 * x] = static_cast<std::uint8_t>(whole[0]);
    target[3 * x + 1] = static_cast<std::uint8_t>(whole[1]);
    target[3 * x + 2] = static_cast<std::uint8_t>(whole[2]);
  }
}

}  // namespace

ViewResampler::ViewResampler(PictureBytes picture, ViewRect view, FrameSize output)
    : picture_(picture),
      output_(output),
      across_(view.left, view.width, output.width, picture.size.width),
      down_(view.bottom, view.height, output.height, picture.size.height),
      lowColumn_(across_.first(0)),
      highColumn_(across_.first(output.width - 1) + static_cast<std::int32_t>(across_.taps())) {}

void ViewResampler::resampleRows(std::int32_t from, std::int32_t to, std::uint8_t* out, std::size_t stride) const {
  const std::size_t pictureRow = 3 * static_cast<std::size_t>(picture_.size.width);
  const std::size_t span = 3 * static_cast<std::size_t>(highColumn_ - lowColumn_);
  std::vector<float> column(span + 1);  // the picture's columns filtered down to one output row
  for (std::int32_t row = from; row < to; ++row) {
    downRow(down_.weights(row), down_.taps(),
            picture_.bgr + pictureRow * static_cast<std::size_t>(down_.first(row)) +
                3 * static_cast<std::size_t>(lowColumn_),
            pictureRow, span, column.data());
    std::uint8_t* target = out + stride * static_cast<std::size_t>(row);
    const float* filtered = column.data();
    switch (across_.taps()) {
      case 5: acrossRow<5>(across_, 5, lowColumn_, filtered, output_.width, target); break;
      case 6: acrossRow<6>(across_, 6, lowColumn_, filtered, output_.width, target); break;
      case 7: acrossRow<7>(across_, 7, lowColumn_, filtered, output_.width, target); break;
      case 8: acrossRow<8>(across_, 8, lowColumn_, filtered, output_.width, target); break;
      case 9: acrossRow<9>(across_, 9, lowColumn_, filtered, output_.width, target); break;
      default: acrossRow<0>(across_, across_.taps(), lowColumn_, filtered, output_.width, target); break;
    }
  }
}

}  // namespace kestrio::cli
