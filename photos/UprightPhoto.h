#pragma once

#include "photos/DecodedPixels.h"
#include "photos/Photo.h"

namespace kestrio::photos {

// The decoded pixels turned upright by their orientation, laid over the
// background where they are transparent, in the frame layout of PhotoImage.
PhotoImage uprightPhoto(const DecodedPixels& pixels, BackgroundColour background);

}  // namespace kestrio::photos
