#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "pictures/types/PictureType.h"

namespace kestrio::pictures {

// Whether the eight bytes at `offset` are the header of a BLIP record, as
// Office drawings keep their pictures: a known picture type with one of its
// instance values.
bool isBlipHeader(std::span<const std::uint8_t> bytes, std::size_t offset);

// The BLIP record whose header stands at `offset`, the picture in it made a
// file of its type: metafiles inflated (a WMF given its placeable header), a
// DIB given its file header. Its length is the record's, from its header;
// a record that runs past the bytes, or whose picture does not check out,
// is incomplete. Gives nothing when the record holds no picture of its type.
std::optional<FoundPicture> readBlip(std::span<const std::uint8_t> bytes, std::size_t offset);

// Every BLIP record in `bytes`, front to back, none inside another.
std::vector<FoundPicture> findBlips(std::span<const std::uint8_t> bytes);

}  // namespace kestrio::pictures
