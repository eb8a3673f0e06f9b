#include "conversion/CrossFade.h"

#include <algorithm>
#include <vector>

namespace kestrio {
namespace {

template <typename Blend>
void blendImages(const BitmapImage& current, const BitmapImage& next, const Blend& blend, BitmapImage& output) {
  auto blendPixel = [&blend](const RgbaPixel& u, const RgbaPixel& v, RgbaPixel& to) {
    to.red = blend(u.red, v.red);
    to.green = blend(u.green, v.green);
    to.blue = blend(u.blue, v.blue);
  };
  const std::int32_t width = output.getWidth();
  const std::int32_t height = output.getHeight();
  const std::int32_t currentLast = current.getWidth() - 1;
  const std::int32_t nextLast = next.getWidth() - 1;
  // Up to here both images have a pixel of their own in every column.
  const std::int32_t shared = std::min({width, currentLast + 1, nextLast + 1});
  for (std::int32_t y = 0; y < height; ++y) {
    const std::int32_t nextY = std::min(y, next.getHeight() - 1);
    const RgbaPixel* from = current.storedRow(current.getHeight() - 1 - std::min(y, current.getHeight() - 1)).data();
    const RgbaPixel* towards = next.storedRow(next.getHeight() - 1 - nextY).data();
    RgbaPixel* to = output.storedRow(height - 1 - y).data();
    for (std::int32_t x = 0; x < shared; ++x) blendPixel(from[x], towards[x], to[x]);
    for (std::int32_t x = shared; x < width; ++x) {
      blendPixel(from[std::min(x, currentLast)], towards[std::min(x, nextLast)], to[x]);
    }
  }
}

}  // namespace

bool crossFade(const BitmapImage& current, const BitmapImage& next, std::int32_t step,
               std::int32_t stepCount, BitmapImage& output) {
  const ChannelBlend blend(step, stepCount);
  // The table pays once the frame has more channels than the table entries.
  const auto channels = 3 * static_cast<std::uint64_t>(output.getWidth()) * static_cast<std::uint64_t>(output.getHeight());
  if (channels >= BlendTable::kEntries) {
    blendImages(current, next, BlendTable(blend), output);
  } else {
    blendImages(current, next, blend, output);
  }
  return true;
}

}  // namespace kestrio
