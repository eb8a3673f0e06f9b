#pragma once

#include <string>

#include "conversion/AudioSamples.h"
#include "conversion/AviFileLayout.h"

namespace kestrio {

// A file of black frames beside the sound of `samples`, written through
// `layout` chunk by chunk as the conversion writes it; false when a write
// or the sound failed.
bool writeBlackFramesWithSound(const std::string& path, const AviFileLayout& layout, const AviStreamParams& params,
                               AudioSamples& samples);

}  // namespace kestrio
