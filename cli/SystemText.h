#pragma once

#include <string>

namespace kestrio::cli {

// The system's words for an errno value, for the end of a message; a failure
// that left no errno still says something.
std::string systemText(int error);

}  // namespace kestrio::cli
