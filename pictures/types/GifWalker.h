#pragma once

#include <optional>
#include <span>

#include "pictures/types/PictureType.h"

namespace kestrio::pictures {

// The GIF whose signature stands at `start`, block by block to its trailer.
// Gives nothing unless the signature and a screen descriptor are there; a
// block that breaks off leaves it incomplete. Gives nothing before an image
// descriptor either, which a text that names the format lacks.
std::optional<FoundPicture> walkGif(std::span<const std::uint8_t> bytes, std::size_t start);

}  // namespace kestrio::pictures
