#pragma once

#include <optional>
#include <string>

namespace kestrio::pictures {

// A file that stands already under a name the run could give: in PREFIX's
// folder, PREFIX, digits, "." and the extension of a type it writes (JPEG
// alone, or with `allTypes` every type). The first such name in UTF-8 as the
// run would call it; nothing when there is none or the folder cannot be read.
std::optional<std::string> existingPictureName(const std::string& prefix, bool allTypes);

}  // namespace kestrio::pictures
