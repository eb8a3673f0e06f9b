#pragma once

#include <cstdint>

#include "conversion/ChannelBlend.h"
#include "tests/support/BitmapImage.h"

namespace kestrio::testing {

// Computes frame `step` of the `stepCount` frames that lead from `current`
// towards `next` into `output`, which is already sized like `current`. Each
// channel becomes u × (1 − w) + v × w with w = step / stepCount, in
// double precision in exactly that form, truncated. A next image of another
// size contributes its nearest edge pixel where the output reaches beyond it.
// This is the blend in its plain form, pixel by pixel: the conversion writes
// its frames through CrossFadeFrames, which must give exactly these bytes.
inline bool crossFade(const BitmapImage& current, const BitmapImage& next, std::int32_t step, std::int32_t stepCount,
                      BitmapImage& output) {
  const ChannelBlend blend(step, stepCount);
  for (std::int32_t y = 0; y < output.getHeight(); ++y) {
    for (std::int32_t x = 0; x < output.getWidth(); ++x) {
      const BgraPixel& u = current.pixelAt(x, y);
      const BgraPixel& v = next.pixelAt(x, y);
      BgraPixel& to = output.pixelAt(x, y);
      to.red = blend(u.red, v.red);
      to.green = blend(u.green, v.green);
      to.blue = blend(u.blue, v.blue);
    }
  }
  return true;
}

}  // namespace kestrio::testing
