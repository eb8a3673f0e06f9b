#pragma once

#include "bitmap/BmpRowReader.h"
#include "conversion/AviWriter.h"

namespace kestrio {

// The frame chunk of a BMP file, written row by row as the reader decodes
// it, without holding the picture: the same bytes as writeFrameChunk of the
// image that readBmp would load into a new image. It holds no frame row,
// whatever size the file declares. Returns the reader's fault: when the
// system failed the read, the chunk is not the image's.
BmpFault writeFrameChunkFromBmp(AviOutput& out, BmpRowReader& reader, const AviStreamParams& params);

}  // namespace kestrio
