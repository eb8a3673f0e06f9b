#pragma once

#include <optional>
#include <string_view>

#include "photos/Photo.h"

namespace kestrio::cli {

// A colour as people write it: "#rrggbb" (either case) or one of a few
// CSS names ("black", "white", "grey" or "gray", "silver", "navy", ...).
std::optional<photos::BackgroundColour> parseColour(std::string_view text);

}  // namespace kestrio::cli
