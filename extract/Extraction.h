#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "extract/ExtractionStatus.h"
#include "platform/FileName.h"

namespace kestrio {

struct ExtractionOutcome {
  ExtractionStatus status = ExtractionStatus::completed;
  int systemError = 0;  // errno of the call that failed
  std::uint64_t picturesWritten = 0;
  platform::FileName outputName;  // the output file in hand when the extraction failed
};

// Told the name of each output file once it is complete.
using PictureWritten = std::function<void(const platform::FileName& outputName)>;

// Scans `input`, which stands at its start, and copies each picture found to the file named by `prefix`, its number
// from 1 and ".jpg". It stops at the first failure; files completed before
// stay. The input stays open.
ExtractionOutcome extractPictures(std::FILE* input, const platform::FileName& prefix,
                                  const PictureWritten& onWritten = {});

// The same for a wide input path and a wide prefix (null counts as empty);
// the input is closed before the return.
ExtractionOutcome extractPictures(const wchar_t* inputPath, const wchar_t* namePrefix,
                                  const PictureWritten& onWritten = {});

}  // namespace kestrio
