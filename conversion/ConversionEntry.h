#pragma once

#include <cstdint>
#include <cstdio>

#include "conversion/AviWriter.h"
#include "conversion/ConversionState.h"
#include "KESTRIOAVI.h"

namespace kestrio {

enum class ConversionResult : std::int32_t {
  tooLarge = KESTRIOAVI_TOO_LARGE,
  cannotCreate = KESTRIOAVI_CANNOT_CREATE,
  listUnusable = KESTRIOAVI_LIST_UNUSABLE,
  badFrameRate = KESTRIOAVI_BAD_FRAME_RATE,
  writeFailed = KESTRIOAVI_WRITE_FAILED,
  outOfMemory = KESTRIOAVI_OUT_OF_MEMORY,
  written = KESTRIOAVI_SUCCESS,
};

struct ConversionRequest {
  const wchar_t* aviPath = nullptr;  // the file to create, unless aviStream is given
  std::FILE* aviStream = nullptr;    // an open output that stays open (a pipe, say)
  const wchar_t* listPath = nullptr;
  std::int32_t frameRateHundredths = 2500;
  std::int32_t inBetweenCount = 0;
};

struct ConversionOutcome {
  ConversionResult result = ConversionResult::written;
  AviStreamParams params;        // what the file states, once the sizes are known
  std::uint64_t fileBytes = 0;   // the length of the file written
};

// The whole conversion: list, frame size, size limit, then headers, frames
// and index in one forward pass.
ConversionOutcome convertImageList(ConversionState& state, const ConversionRequest& request);

}  // namespace kestrio
