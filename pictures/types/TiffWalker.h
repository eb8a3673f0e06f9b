#pragma once

#include <optional>
#include <span>

#include "pictures/types/PictureType.h"

namespace kestrio::pictures {

// A TIFF file that fills `bytes`: every image file directory walked, each
// entry's data and each strip or tile inside the bytes, no directory twice.
// Gives nothing unless a TIFF header opens it.
std::optional<FoundPicture> walkTiff(std::span<const std::uint8_t> bytes);

}  // namespace kestrio::pictures
