#pragma once

#include <optional>
#include <span>

#include "pictures/types/PictureType.h"

namespace kestrio::pictures {

// An EMF that fills `bytes`: its header record, then record by record to its
// end-of-file record. Gives nothing unless an EMF header opens it.
std::optional<FoundPicture> walkEmf(std::span<const std::uint8_t> bytes);

// A WMF that fills `bytes`, with or without its placeable header: record by
// record to its end record. Gives nothing unless a WMF header opens it.
std::optional<FoundPicture> walkWmf(std::span<const std::uint8_t> bytes);

// The 22-byte placeable header that a WMF file starts with and an Office
// container leaves out: its bounds, and the units they count per inch.
std::vector<std::uint8_t> placeableHeader(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
                                          std::uint16_t unitsPerInch);

}  // namespace kestrio::pictures
