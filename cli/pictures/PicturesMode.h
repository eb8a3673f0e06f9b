#pragma once

#include <string>

#include "containers/InflateBudget.h"

namespace kestrio::pictures {

struct PicturesOptions {
  bool replace = false;     // -y
  bool allTypes = false;    // --all: every picture type, not only JPEG
  bool thumbnails = false;  // --thumbnails: documents' previews too
  bool json = false;        // --json: the manifest instead of the lines
  bool list = false;        // --list: write no file
  bool quiet = false;       // no progress line
  containers::InflateLimits inflate;
};

// The exit status of a run that wrote every picture it found, some of them
// incomplete.
inline constexpr int kSomeIncomplete = 3;

// The tool's default: every picture of `input` ("-": standard input)
// written once, whole, to PREFIX + number + its type's extension, one line
// each on standard output (or the manifest). Each is written as it is
// found, under a name of its own until the count gives the names' width.
// Gives the exit status: 0 when every picture was written whole,
// kSomeIncomplete when some are incomplete, 1 after a failure, which one
// line on standard error names.
int writeThePictures(const std::string& input, const std::string& prefix, const PicturesOptions& options);

}  // namespace kestrio::pictures
