// The library's one export: a C boundary over the C++ extraction that lets
// nothing throw through it.
#include <cstdio>

#include "KESTRIOPPTEXTRACT.h"
#include "extract/Extraction.h"

namespace {

ExtractPPTResult resultOf(kestrio::ExtractionStatus status) {
  using kestrio::ExtractionStatus;
  switch (status) {
    case ExtractionStatus::completed: return EXTRACTPPT_SUCCESS;
    case ExtractionStatus::inputNotOpened:
    case ExtractionStatus::outputNotCreated:
    case ExtractionStatus::outputIsInput: return EXTRACTPPT_CANNOT_OPEN_FILE;
    case ExtractionStatus::inputReadFailed:
    case ExtractionStatus::inputSeekFailed:
    case ExtractionStatus::outputWriteFailed: return EXTRACTPPT_INCOMPLETE;
  }
  return EXTRACTPPT_INCOMPLETE;
}

}  // namespace

extern "C" KESTRIOPPTEXTRACT_API int32_t ExtractPPT(const wchar_t* inputPath, const wchar_t* namePrefix) {
  try {
    const ExtractPPTResult result = resultOf(kestrio::extractPictures(inputPath, namePrefix).status);
    // The host's only diagnostic, exactly as hosts know it.
    if (result == EXTRACTPPT_CANNOT_OPEN_FILE) std::fputs("cannot open file.", stderr);
    return result;
  } catch (...) {
    return EXTRACTPPT_INCOMPLETE;
  }
}
