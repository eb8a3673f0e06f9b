#pragma once

namespace kestrio {

// Why a BMP file could not be read even though it may be a good image: the
// system failed the reader. Such a failure is no property of the file, so
// callers report it rather than letting the image stand in as one that
// cannot be read.
enum class BmpFault {
  none,
  systemFailure,  // no descriptor to open it with, or the device failed a read
  outOfMemory,    // the image's grid cannot be had
};

}  // namespace kestrio
