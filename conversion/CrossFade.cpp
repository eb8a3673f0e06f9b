#include "conversion/CrossFade.h"

#include <algorithm>

namespace kestrio {

bool crossFade(const BitmapImage& current, const BitmapImage& next, std::int32_t step,
               std::int32_t stepCount, BitmapImage& output) {
  const double w = static_cast<double>(step) / static_cast<double>(stepCount);
  const double keep = 1.0 - w;
  auto blend = [w, keep](std::uint8_t u, std::uint8_t v) {
    return static_cast<std::uint8_t>(static_cast<double>(u) * keep + static_cast<double>(v) * w);
  };

  const std::int32_t width = output.getWidth();
  const std::int32_t height = output.getHeight();
  for (std::int32_t y = 0; y < height; ++y) {
    const std::int32_t nextY = std::min(y, next.getHeight() - 1);
    const RgbaPixel* from = current.storedRow(current.getHeight() - 1 - std::min(y, current.getHeight() - 1)).data();
    const RgbaPixel* towards = next.storedRow(next.getHeight() - 1 - nextY).data();
    RgbaPixel* to = output.storedRow(height - 1 - y).data();
    const std::int32_t currentLast = current.getWidth() - 1;
    const std::int32_t nextLast = next.getWidth() - 1;
    for (std::int32_t x = 0; x < width; ++x) {
      const RgbaPixel& u = from[std::min(x, currentLast)];
      const RgbaPixel& v = towards[std::min(x, nextLast)];
      to[x].red = blend(u.red, v.red);
      to[x].green = blend(u.green, v.green);
      to[x].blue = blend(u.blue, v.blue);
    }
  }
  return true;
}

}  // namespace kestrio
