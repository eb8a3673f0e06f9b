#pragma once

#include "bitmap/BitmapImage.h"
#include "bitmap/BmpRowReader.h"
#include "conversion/Conversion.h"

namespace kestrio::cli {

// The image that an opened reader accepted, scaled to fit a frame of
// `frame` size, keeping its aspect ratio, centred on black; an image of the
// frame's size comes back as it is. Rows are taken as they are decoded, so
// the memory it needs follows the frame, not the size the file declares.
// An entry that cannot be read stays the one white pixel it becomes
// anywhere; `fault` is set where the system failed the read, or the
// resampler cannot take a frame this large.
BitmapImage fitToFrame(BmpRowReader& reader, FrameSize frame, BmpFault& fault);

}  // namespace kestrio::cli
