#pragma once

#include <cstdio>
#include <memory>

#include "platform/FileName.h"

namespace kestrio::platform {

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// An open file that is closed on every path out of the scope that holds it.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Every open is retried when a signal interrupts it (EINTR). A file opened
// for writing holds nothing back (no stdio buffer): the libraries write in
// large blocks of their own, and an interrupted write is then taken up again
// exactly where it stopped (see StreamIo.h).

// Opens a file named by a wide path: on Linux encoded as narrowFromWide
// does, on Windows handed to the system as it is.
FileHandle openByWidePath(const wchar_t* path, const char* mode);

// Opens a file named by a narrow path, handed to the system unchanged (on
// Windows read in the ANSI code page).
FileHandle openByNarrowPath(const char* path, const char* mode);

// Opens a file that the library names itself.
FileHandle openByFileName(const FileName& name, const char* mode);

// Closes the file and tells whether everything written reached it. An
// interrupted close counts as done: the descriptor is gone either way, and
// nothing is held back to be lost.
bool closeChecked(FileHandle& file);

}  // namespace kestrio::platform
