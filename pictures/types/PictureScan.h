#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pictures/types/PictureType.h"

namespace kestrio::pictures {

// Every picture in a run of bytes, front to back, none inside another: the
// JPEGs, and with `allTypes` the PNGs, GIFs and Office BLIP records too.
// Where two overlap, the one that starts first holds the other.
std::vector<FoundPicture> findPictures(std::span<const std::uint8_t> bytes, bool allTypes);

// A container's member that is one picture file as a whole, of a type whose
// files a raw search cannot tell the end of (TIFF, BMP, EMF, WMF, SVG,
// JPEG 2000), checked; `name` ending in .emz or .wmz is inflated first (in a
// build without zlib it is given as it stands, incomplete).
std::optional<FoundPicture> wholePicture(std::span<const std::uint8_t> bytes, std::string_view name);

}  // namespace kestrio::pictures
