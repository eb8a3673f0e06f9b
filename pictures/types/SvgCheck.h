#pragma once

#include <optional>
#include <span>

#include "pictures/types/PictureType.h"

namespace kestrio::pictures {

// An SVG document that fills `bytes`: an XML text whose root is <svg>,
// complete when that root closes at the end (blank space after it aside).
std::optional<FoundPicture> checkSvg(std::span<const std::uint8_t> bytes);

}  // namespace kestrio::pictures
