// Bytes are read as an OLE compound file, every stream to its end. The
// reader must end on any bytes, loops and chains past the file's end
// included; a stream it hands over reads exactly its size, and what it names
// fits the file.
#include <vector>

#include "containers/CompoundFile.h"
#include "fuzz/FuzzSupport.h"

using kestrio::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrio::containers::MemorySource source(std::span<const std::uint8_t>(data, size));
  const kestrio::containers::CompoundFile file(source);
  constexpr std::size_t kEntrySize = 128;
  require(file.streams().size() <= size / kEntrySize, "no more streams than the file has room for");
  std::vector<std::uint8_t> piece(1500);
  std::uint64_t total = 0;
  for (std::size_t index = 0; index < file.streams().size(); ++index) {
    const auto stream = file.openStream(index);
    if (!stream) continue;
    std::uint64_t offset = 0;
    while (const std::size_t got = stream->readAt(offset, piece)) offset += got;
    require(offset == file.streams()[index].size, "a stream handed over reads exactly its size");
    total += offset;
  }
  // Each sector belongs to one stream at most.
  require(total <= size, "the streams hold no more bytes than the file");
  return 0;
}
