#pragma once

#include <cstdint>
#include <span>

#include "containers/ZipArchive.h"

namespace kestrio::containers {

// The ZIP64 field among an entry's extra fields, found as far as the fields
// before it are whole.
struct Zip64Field {
  bool broken = false;  // a field before it runs past the extra fields' end
  bool present = false;
  std::span<const std::uint8_t> data;
};
Zip64Field zip64Field(std::span<const std::uint8_t> extra);

// The ZIP64 field holds, in this order, only the fields that the entry
// marked as too large for 32 bits; false when a marked one is missing.
bool applyZip64Extra(std::span<const std::uint8_t> extra, ZipMember& member, bool sizeMarked, bool compressedMarked,
                     bool offsetMarked);

}  // namespace kestrio::containers
