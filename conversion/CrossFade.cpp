#include "conversion/CrossFade.h"

namespace kestrio {

// The blend in its plain form, pixel by pixel: the conversion writes its
// frames through CrossFadeFrames, which must give exactly these bytes.
bool crossFade(const BitmapImage& current, const BitmapImage& next, std::int32_t step, std::int32_t stepCount,
               BitmapImage& output) {
  const ChannelBlend blend(step, stepCount);
  for (std::int32_t y = 0; y < output.getHeight(); ++y) {
    for (std::int32_t x = 0; x < output.getWidth(); ++x) {
      const RgbaPixel& u = current.pixelAt(x, y);
      const RgbaPixel& v = next.pixelAt(x, y);
      RgbaPixel& to = output.pixelAt(x, y);
      to.red = blend(u.red, v.red);
      to.green = blend(u.green, v.green);
      to.blue = blend(u.blue, v.blue);
    }
  }
  return true;
}

}  // namespace kestrio
