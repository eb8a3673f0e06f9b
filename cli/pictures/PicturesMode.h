#pragma once

#include <string>

namespace kestrio::pictures {

// The tool's default: every picture of `input` written once, whole, to
// PREFIX + number + ".jpg", one line each on standard output. Gives the exit
// status: 0 when every picture was written, 1 after a failure, which one line
// on standard error names.
int writeThePictures(const std::string& input, const std::string& prefix, bool replace);

}  // namespace kestrio::pictures
