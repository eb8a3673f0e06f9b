#pragma once

#include <optional>
#include <span>

#include "pictures/types/PictureType.h"

namespace kestrio::pictures {

// A JPEG 2000 file that fills `bytes`: .jp2 boxes to the end, a codestream
// box among them, or a bare codestream tile-part by tile-part to its
// end-of-codestream marker. Gives nothing unless a signature box or a
// start-of-codestream marker and its size segment open it.
std::optional<FoundPicture> walkJpeg2000(std::span<const std::uint8_t> bytes);

}  // namespace kestrio::pictures
