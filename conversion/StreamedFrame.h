#pragma once

#include <string>

#include "conversion/AviWriter.h"

namespace kestrio {

// The frame chunk of a BMP file, written row by row as the file is read,
// without holding the picture: the same bytes as writeFrameChunk of the image
// that readBmp would load into a new image, at the cost of a copy.
void writeFrameChunkFromBmp(AviOutput& out, const std::string& path, const AviStreamParams& params);

}  // namespace kestrio
