// Built without libtiff: the walk of the directories alone checks a TIFF.
#include "pictures/types/LibTiffCheck.h"

namespace kestrio::pictures {

std::optional<bool> libtiffReadsWhole(std::span<const std::uint8_t>) { return std::nullopt; }

}  // namespace kestrio::pictures
