#pragma once

#include <string>

#include "cli/pictures/PictureManifest.h"
#include "pictures/PictureSearch.h"

namespace kestrio::pictures {

// A found picture as the manifest describes it, but for its file name and
// the picture it repeats, which only the run's count and order give.
ManifestEntry describedPicture(const Picture& picture, const std::string& sha256);

}  // namespace kestrio::pictures
