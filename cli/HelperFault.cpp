#include "cli/HelperFault.h"

namespace kestrio::cli {

// Constant-initialised, so a test's static initialiser may set it.
constinit HelperFault helperFault = nullptr;

}  // namespace kestrio::cli
