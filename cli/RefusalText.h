#pragma once

#include <string>

#include "bitmap/BmpVerdict.h"

namespace kestrio::cli {

// Why the reader refuses a file, as the end of a sentence that begins with
// its name: "is a 32-bit BMP with colour masks, which is not read".
std::string describeRefusal(const BmpReport& report);

}  // namespace kestrio::cli
