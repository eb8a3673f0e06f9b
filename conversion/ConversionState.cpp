#include "conversion/ConversionState.h"

namespace kestrio {

void ConversionState::reset() {
  inBetweenCount = 1;
  imageNames.clear();
  frameRate = -1.0;
  imageCount = 0;
}

}  // namespace kestrio
