#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "containers/InflateBudget.h"
#include "containers/RandomAccessSource.h"
#include "pictures/JpegWalker.h"
#include "pictures/RawSearch.h"
#include "platform/FileHandles.h"

namespace kestrio::pictures {

// A picture found in the input, with the bytes it takes, which last for
// the call that tells it only.
struct Picture {
  const std::string& stream;  // the member or stream it was found in; empty for the input itself
  FoundJpeg place;            // offset, length and end, within that stream
  std::span<const std::uint8_t> bytes;
};

struct SearchHooks {
  // Where each found picture goes to be checked, named and written.
  std::function<void(const Picture&)> onPicture;
  // One line each, without the tool's name; names from the input unescaped.
  std::function<void(const std::string&)> onWarning;
};

// Every picture of the input, told as it is found: containers (ZIP files,
// OLE compound files) are read member by member and stream by stream and
// the containers in them followed, against one inflation budget; anything
// else, and a container that cannot be read through, is searched as raw
// bytes. Nothing is held whole but the picture being found.
void searchPictures(containers::RandomAccessSource& input, const containers::InflateLimits& limits,
                    const SearchHooks& hooks);

// The same for an input that can only be read front to back (a pipe): a
// container in it is first copied to `spool`, a file opened "w+b" where the
// caller wants it (null: none could be had). False when the copy failed.
bool searchPictures(const ReadNext& input, const containers::InflateLimits& limits, const SearchHooks& hooks,
                    platform::FileHandle spool);

}  // namespace kestrio::pictures
