#pragma once

#include <string>

#include "conversion/AviWriter.h"

namespace kestrio {

// The frame chunk of a BMP file, written row by row as the file is read,
// without holding the picture: the same bytes as writeFrameChunk of the image
// that readBmp would load into a new image, at the cost of a copy. It holds
// no more than one frame row, whatever size the file declares. Returns the
// reader's fault: when the system failed the read, the chunk is not the
// image's.
BmpFault writeFrameChunkFromBmp(AviOutput& out, const std::string& path, const AviStreamParams& params);

}  // namespace kestrio
