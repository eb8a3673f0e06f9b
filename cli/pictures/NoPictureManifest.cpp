// Built without nlohmann-json: no manifest.
#include "cli/pictures/PictureManifest.h"

namespace kestrio::pictures {

bool manifestBuilt() { return false; }

std::string manifestText(const std::vector<ManifestEntry>&) { return "[]\n"; }

}  // namespace kestrio::pictures
