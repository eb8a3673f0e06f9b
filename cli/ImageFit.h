#pragma once

#include "bitmap/BitmapImage.h"
#include "conversion/Conversion.h"

namespace kestrio::cli {

// The image scaled to fit a frame of `frame` size, keeping its aspect
// ratio, centred on black. An image of the frame's size comes back as it is.
BitmapImage fitToFrame(BitmapImage image, FrameSize frame);

}  // namespace kestrio::cli
