#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pictures/types/PictureType.h"

namespace kestrio::pictures {

// A picture found in the input, with the bytes it takes.
struct Picture {
  std::string stream;               // the member or stream it was found in; empty for the input itself
  FoundPicture place;               // type, offset, length and end, within that stream
  std::vector<std::uint8_t> bytes;  // the file to write
  bool thumbnail = false;           // the preview an Office or ODF file keeps of its first page
  std::vector<std::string> usedIn;  // the numbers of the slides that show it, or "document"
};

struct SearchOptions {
  bool allTypes = false;  // every picture type, not only JPEG
};

struct SearchResult {
  std::vector<Picture> pictures;      // in the order they stand
  std::vector<std::string> warnings;  // one line each, without the tool's name
};

// Every picture of the input: containers are read as containers and the
// containers in them followed; anything else, and a container that cannot be
// read through, is searched as raw bytes.
SearchResult searchPictures(std::span<const std::uint8_t> input, const SearchOptions& options = {});

}  // namespace kestrio::pictures
