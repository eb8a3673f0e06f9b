// Built without lcms2: the colour tests have no profile and are skipped.
#include "tests/photos/PhotoSamples.h"

namespace kestrio::testing {

bool writeWideGamutProfile(const std::string&) { return false; }

}  // namespace kestrio::testing
