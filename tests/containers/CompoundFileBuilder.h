#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrio::testing {

using Bytes = std::vector<std::uint8_t>;

struct CompoundStream {
  std::string name;  // ASCII
  Bytes bytes;       // below 4096 bytes in the mini stream
};

// Where the streams' 512-byte sectors stand in the file.
enum class SectorOrder {
  forwards,     // each stream's sectors in a row, in chain order
  backwards,    // each stream's sectors in a row, the chain from the last to the first
  interleaved,  // the streams' sectors taking turns
};

// An OLE compound file (version 3) with the streams in its root storage.
Bytes compoundFile(const std::vector<CompoundStream>& streams, SectorOrder order);

inline constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;

// One entry of a compound file's directory, linked to others by their index.
struct DirectoryEntry {
  std::string name;  // ASCII
  bool storage = false;
  Bytes bytes;  // a stream's; below 4096 bytes in the mini stream
  std::uint32_t left = kNoEntry;
  std::uint32_t right = kNoEntry;
  std::uint32_t child = kNoEntry;
  std::uint64_t statedSize = 0;  // the size the directory gives; 0 for the true one
};

// An OLE compound file (version 3) of this directory, whose first entry is
// the root storage; of any size, the FAT listed through DIFAT sectors where
// the header's 109 places do not suffice.
Bytes compoundFile(const std::vector<DirectoryEntry>& directory, SectorOrder order);

}  // namespace kestrio::testing
