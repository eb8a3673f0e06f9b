#pragma once

#include <cstdint>

#include "bitmap/BitmapImage.h"

namespace kestrio {

// Computes frame `step` of the `stepCount` frames that lead from `current`
// towards `next` into `output`, which is already sized like `current`.
using InBetweenGenerator = bool (*)(const BitmapImage& current, const BitmapImage& next,
                                    std::int32_t step, std::int32_t stepCount, BitmapImage& output);

// Each channel becomes u × (1 − w) + v × w with w = step / stepCount, in
// double precision in exactly that form, truncated. A next image of another
// size contributes its nearest edge pixel where the output reaches beyond it.
bool crossFade(const BitmapImage& current, const BitmapImage& next, std::int32_t step,
               std::int32_t stepCount, BitmapImage& output);

}  // namespace kestrio
