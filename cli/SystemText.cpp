/*
 * Words an errno value through strerror, except zero, which means no error there.
 */
#include "cli/SystemText.h"

#include <cstring>

namespace kestrio::cli {

std::string systemText(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }

}  // namespace kestrio::cli
