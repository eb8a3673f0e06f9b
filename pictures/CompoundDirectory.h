#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kestrio::pictures {

// The shape of an OLE compound file's directory: its entries form trees of
// siblings (left and right links), a storage's tree hanging from its child
// link.
struct CompoundDirectory {
  std::size_t streams = 0;  // stream entries reachable from the root
  std::size_t depth = 0;    // entries on the longest path of links from the root
};

// Reads the header, the FAT and the directory's sector chain as Microsoft's
// [MS-CFB] lays them out, in a walk of its own stack that visits each sector
// and entry once. Nothing where they cannot be read: a header of another
// shape, a sector past the file's end, a chain that loops.
std::optional<CompoundDirectory> readCompoundDirectory(std::span<const std::uint8_t> file);

}  // namespace kestrio::pictures
