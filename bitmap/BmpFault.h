#pragma once

#include <cerrno>

#include "platform/SystemFailure.h"

namespace kestrio {

// Why a BMP file could not be read even though it may be a good image: the
// system failed the reader. Such a failure is no property of the file, so
// callers report it rather than letting the image stand in as one that
// cannot be read.
enum class BmpFault {
  none,
  systemFailure,  // no descriptor to open it with, or the device failed a read
  outOfMemory,    // the image's grid, or the system's memory for the file, cannot be had
};

// What the error of a failed open or read says about the reader: nothing
// when the file itself cannot be read as an image.
inline BmpFault faultOfError(int error) {
  if (platform::isUnfitFile(error)) return BmpFault::none;
  return error == ENOMEM ? BmpFault::outOfMemory : BmpFault::systemFailure;
}

}  // namespace kestrio
