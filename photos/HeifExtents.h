#pragma once

#include <cstdint>
#include <span>

namespace kestrio::photos {

// Whether every item extent a HEIF file's item locations name lies inside
// the file, or inside its item data box for items stored there. libheif
// allocates an extent's declared length before it reads it, so a few
// hundred bytes could otherwise ask for gigabytes.
bool heifExtentsInside(std::span<const std::uint8_t> file);

}  // namespace kestrio::photos
