#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "extract/ExtractionStatus.h"
#include "platform/FileName.h"

namespace kestrio {

// Creates (or truncates) the file `outputName` and copies into it the input
// from `position`, where it stands, to its end. The output file is closed on every
// path; a failed read, write or close is reported, never passed over.
StepResult copyRestToFile(const platform::FileName& outputName, std::FILE* input, std::int64_t position);

}  // namespace kestrio
