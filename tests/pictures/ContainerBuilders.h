#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrio::testing {

using Bytes = std::vector<std::uint8_t>;

struct ZipMember {
  std::string name;
  Bytes bytes;
  bool deflated = false;
  std::uint32_t statedSize = 0;  // the size the central directory gives; 0 for the true one
};

// A ZIP archive of the members in their order, stored or deflated.
Bytes zipArchive(const std::vector<ZipMember>& members);

struct CompoundStream {
  std::string name;  // ASCII
  Bytes bytes;       // 4096 bytes or more, so that it lives in regular sectors
};

// Where the streams' 512-byte sectors stand in the file.
enum class SectorOrder {
  forwards,     // each stream's sectors in a row, in chain order
  backwards,    // each stream's sectors in a row, the chain from the last to the first
  interleaved,  // the streams' sectors taking turns
};

// An OLE compound file (version 3) with the streams in its root storage.
Bytes compoundFile(const std::vector<CompoundStream>& streams, SectorOrder order);

}  // namespace kestrio::testing
