#pragma once

#include <optional>
#include <span>

#include "pictures/types/PictureType.h"

namespace kestrio::pictures {

// The PNG whose signature stands at `start`, chunk by chunk to its IEND, each
// chunk's CRC checked. Gives nothing unless an IHDR chunk opens it; a chunk
// that runs past the bytes or fails its CRC leaves it incomplete, ending
// where the last sound chunk ends.
std::optional<FoundPicture> walkPng(std::span<const std::uint8_t> bytes, std::size_t start);

}  // namespace kestrio::pictures
