#pragma once

#include <string>
#include <vector>

#include "cli/pictures/PictureManifest.h"
#include "pictures/PictureSearch.h"

namespace kestrio::pictures {

// A found picture as the run names it.
struct NamedPicture {
  const Picture* picture = nullptr;
  ManifestEntry entry;  // its name, or the name of the picture it repeats
  bool repeat = false;  // the same bytes came earlier: not written again
};

// The pictures to list and write, in the order found: thumbnails only when
// `thumbnails`, each named PREFIX + number + its type's extension, numbers as
// wide as the count of distinct pictures needs, repeats named after the
// first of the same bytes.
std::vector<NamedPicture> namedPictures(const std::vector<Picture>& pictures, const std::string& prefix,
                                        bool thumbnails);

}  // namespace kestrio::pictures
