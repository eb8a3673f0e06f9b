#include "conversion/Conversion.h"

// The library's one export: a thin shim that lets nothing escape to the host.
// Each call owns all it works on, so hosts may call from any number of
// threads at once.
extern "C" KESTRIOAVI_API int32_t BMP2AVI(const wchar_t* aviPath, const wchar_t* listPath, int32_t frameRateHundredths,
                                          int32_t inBetweenCount) {
  try {
    const kestrio::ConversionRequest request{aviPath, listPath, frameRateHundredths, inBetweenCount};
    return static_cast<int32_t>(kestrio::convertImageList(request).result);
  } catch (...) {
    return KESTRIOAVI_OUT_OF_MEMORY;
  }
}
