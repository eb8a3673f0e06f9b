#pragma once

#include <string>

#include "containers/InflateBudget.h"

namespace kestrio::pictures {

struct PicturesOptions {
  bool replace = false;  // -y
  bool quiet = false;    // no progress line
  containers::InflateLimits inflate;
};

// The tool's default: every picture of `input` ("-": standard input)
// written once, whole, to PREFIX + number + ".jpg", one line each on
// standard output. Each is written as it is found, under a name of its own
// until the count gives the names' width. Gives the exit status: 0 when
// every picture was written, 1 after a failure, which one line on standard
// error names.
int writeThePictures(const std::string& input, const std::string& prefix, const PicturesOptions& options);

}  // namespace kestrio::pictures
