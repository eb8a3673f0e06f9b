#pragma once

#include <cerrno>

namespace kestrio::platform {

// Errors that say the system failed the call, not that the file is unfit:
// no descriptor or memory to be had, or the device failing a read. A file
// that is missing, forbidden or a folder is none of these.
inline bool isSystemFailure(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS || error == EIO;
}

}  // namespace kestrio::platform
