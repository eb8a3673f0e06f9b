#pragma once

#include "conversion/AviWriter.h"
#include "tests/support/BitmapImage.h"

namespace kestrio {

// One "00db" chunk of exactly frameBytes data bytes from an image in memory:
// the frame the conversion's row sources must give byte for byte. An image
// of another size than the frame sits at the frame's bottom-left corner:
// what lies beyond the frame is cut off and what the image does not cover
// is zero.
void writeFrameChunk(AviOutput& out, const BitmapImage& image, const AviStreamParams& params);

}  // namespace kestrio
