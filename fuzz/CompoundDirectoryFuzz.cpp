// Bytes are read as an OLE compound file's directory. The reader must end
// on any bytes, loops and chains past the file's end included, and what it
// gives must fit the file: no more entries on a path, and no more streams,
// than the file has room for.
#include "fuzz/FuzzSupport.h"
#include "pictures/CompoundDirectory.h"

using kestrio::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto directory = kestrio::pictures::readCompoundDirectory(std::span<const std::uint8_t>(data, size));
  if (!directory) return 0;
  constexpr std::size_t kEntrySize = 128;
  require(directory->depth >= 1, "the root stands on every path");
  require(directory->depth <= size / kEntrySize, "a path holds no more entries than the file has room for");
  require(directory->streams <= size / kEntrySize, "no more streams than the file has room for");
  return 0;
}
