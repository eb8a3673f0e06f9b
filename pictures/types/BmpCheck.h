#pragma once

#include <optional>
#include <span>

#include "pictures/types/PictureType.h"

namespace kestrio::pictures {

// A BMP file that fills `bytes`: complete when its file header's size and
// pixel offset lie inside the bytes. Gives nothing unless "BM" and a DIB
// header open it.
std::optional<FoundPicture> checkBmp(std::span<const std::uint8_t> bytes);

// A DIB (a BMP without its 14-byte file header, as Office stores it) made a
// BMP file; nothing when its header cannot say where the pixels start.
std::optional<std::vector<std::uint8_t>> bmpOfDib(std::span<const std::uint8_t> dib);

}  // namespace kestrio::pictures
