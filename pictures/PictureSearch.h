#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "containers/InflateBudget.h"
#include "containers/RandomAccessSource.h"
#include "pictures/RawSearch.h"
#include "pictures/types/PictureType.h"
#include "platform/FileHandles.h"

namespace kestrio::pictures {

// A picture found in the input, with the bytes it takes, which last for
// the call that tells it only.
struct Picture {
  const std::string& stream;               // the member or stream it was found in; empty for the input itself
  const FoundPicture& place;               // type, length, completeness and size, within that stream
  std::uint64_t offset;                    // of its first byte in that stream
  std::span<const std::uint8_t> bytes;     // the file to write
  bool thumbnail;                          // the preview an Office or ODF file keeps of its first page
  const std::vector<std::string>& usedIn;  // the numbers of the slides that show it, or "document"
  bool onPages = false;                    // usedIn numbers a PDF's pages, not slides
};

struct SearchOptions {
  bool allTypes = false;  // every picture type, not only JPEG
  containers::InflateLimits limits;
};

struct SearchHooks {
  // Where each found picture goes to be checked, named and written.
  std::function<void(const Picture&)> onPicture;
  // One line each, without the tool's name; names from the input unescaped.
  std::function<void(const std::string&)> onWarning;
};

// Every picture of the input, told as it is found: containers (ZIP files,
// OLE compound files, PDF files) are read member by member and stream by stream and
// the containers in them followed, against one inflation budget; anything
// else, and a container that cannot be read through, is searched as raw
// bytes. Nothing is held whole but the picture being found, and a stream
// whose pictures only its whole tells (a workbook's drawing group, --all's
// member files and records), up to a bound.
void searchPictures(containers::RandomAccessSource& input, const SearchOptions& options, const SearchHooks& hooks);

// The same for an input that can only be read front to back (a pipe): a
// container in it, and with --all any input, is first copied to `spool`, a
// file opened "w+b" where the caller wants it (null: none could be had).
// False when the copy failed.
bool searchPictures(const ReadNext& input, const SearchOptions& options, const SearchHooks& hooks,
                    platform::FileHandle spool);

}  // namespace kestrio::pictures
