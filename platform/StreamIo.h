#pragma once

#include <cstddef>
#include <cstdio>

namespace kestrio::platform {

// Reads and writes that a signal cannot break: an interrupted call (EINTR)
// is taken up again where it stopped, so a host that handles signals never
// sees a failure that was none. Once a stop is requested (StopRequest.h)
// an interrupted call fails with EINTR instead, and no write starts.

// Reads up to `count` bytes, fewer only at the end of the file or on a read
// error; after an error ferror(file) is set and errno tells which.
std::size_t readBytes(std::FILE* file, void* destination, std::size_t count);

// Up to `count` bytes in one system call straight from `file`'s descriptor,
// past stdio's buffer, which must hold none of its bytes: a pipe's block
// comes through whole and is copied once. 0 at the end of the file or on a
// read error, which then sets `error` to its errno value (left as it is
// otherwise, so that a later read cannot hide it).
std::size_t readDirect(std::FILE* file, void* destination, std::size_t count, int& error);

// Writes all `count` bytes; false, with errno set, when the system refuses
// them. Exact on a stream opened for writing by this layer, which holds
// nothing back (see FileHandles.h).
bool writeBytes(std::FILE* file, const void* bytes, std::size_t count);

// Hands what stdio holds to the system, taking up an interrupted flush again.
bool flushStream(std::FILE* file);

}  // namespace kestrio::platform
