#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "pictures/types/PictureType.h"

namespace kestrio::pictures {

// Whether libtiff reads the TIFF file `bytes` through: every directory, and
// every strip or tile decoded. Nothing in a build without libtiff.
std::optional<bool> libtiffReadsWhole(std::span<const std::uint8_t> bytes);

// A TIFF walked by its directories and, where this build has libtiff, read
// through by it too: complete only when both hold.
std::optional<FoundPicture> checkTiff(std::span<const std::uint8_t> bytes);

}  // namespace kestrio::pictures
