#pragma once

#include "conversion/AviWriter.h"
#include "conversion/RowSource.h"

namespace kestrio {

// The frame chunk of an image, written row by row as its source hands the
// rows over, without holding the picture: a picture of another size than
// the frame sits at the frame's bottom-left corner, cut off where it reaches
// beyond it, zeros where it does not cover it. Returns the source's fault:
// when the system failed the read, the chunk is not the image's, and where
// it failed before the first row, nothing is written.
BmpFault writeFrameChunkFromRows(AviOutput& out, RowSource& rows, const AviStreamParams& params);

}  // namespace kestrio
