#pragma once

#include <cerrno>

namespace kestrio::platform {

// Errors that say a file cannot be read as one: it is missing, forbidden, a
// folder, or its name is not one. Every other error of an open or a read is
// the system failing the call (no descriptor or memory to be had, a device
// failing a read), which says nothing about the file and must be reported.
inline bool isUnfitFile(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case ENXIO:
    case ENODEV:
    case EINVAL:
    case EOVERFLOW:
    case EFBIG:
    case ETXTBSY: return true;
    default: return false;
  }
}

}  // namespace kestrio::platform
