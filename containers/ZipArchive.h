#pragma once

// A ZIP archive read from its public layout (PKWARE's APPNOTE), bounded
// against hostile archives. Walking one, member by member:
//
//   ZipArchive archive(source, budget);        // reads the directory only
//   if (archive.fault() != ArchiveFault::none) -> describe(archive.fault())
//   for (std::size_t i = 0; i < archive.members().size(); ++i) {
//     ZipMemberReader reader(archive, i);      // see ZipMemberReader.h
//     while (std::size_t n = reader.read(piece)) use(piece.first(n));
//     reader.outcome() -> MemberFault::none when whole and its CRC-32 matched
//   }
//
// A member whose archive is another ZIP is opened as a source of its own
// with openMemberSource (NestedSource.h) and walked with the same budget.
// Nothing recurses: nesting is the caller's loop.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "containers/InflateBudget.h"
#include "containers/RandomAccessSource.h"
#include "containers/ZipFaults.h"

namespace kestrio::containers {

struct ZipMember {
  std::string name;  // the bytes the archive holds, unchecked: escape them before printing
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint64_t headerOffset = 0;  // of its local header
  std::uint64_t dataOffset = 0;    // of its data, once its local header is read
  // Set when it cannot be read; a member that overlaps another names it.
  MemberFault fault = MemberFault::none;
  std::size_t overlapped = 0;  // the index of the member whose bytes it overlaps
  // The archive ends inside its data: its compressed size is of the bytes
  // there are, which a reader gives before saying that it is cut off.
  bool cut = false;
};

// Why its headers alone say that a member cannot be read: encrypted, an
// unknown method, or stored with two sizes.
MemberFault headerFault(const ZipMember& member);

// Where a walk through the local headers stopped, at `offset`; `member` is
// the one it stopped at, for unknownEnd and unreadableMember.
struct WalkStop {
  WalkEnd end = WalkEnd::endOfInput;
  std::uint64_t offset = 0;
  std::string member;
};

// What becomes of an archive whose end record or directory cannot be read.
enum class WhenDamaged {
  refuse,            // no members
  walkLocalHeaders,  // its members from the start, as far as their local headers lead
};

class ZipArchive {
 public:
  // Reads the end record, the central directory and every local header.
  // The source and the budget outlive the archive.
  ZipArchive(RandomAccessSource& source, InflateBudget& budget, WhenDamaged whenDamaged = WhenDamaged::refuse);

  // With a fault, members() are those its local headers led to, when
  // walked() (at least one of them readable), and none otherwise.
  ArchiveFault fault() const { return fault_; }
  bool walked() const { return walked_; }
  const WalkStop& walkStop() const { return walkStop_; }
  std::span<const ZipMember> members() const { return members_; }
  RandomAccessSource& source() const { return source_; }
  InflateBudget& budget() const { return budget_; }

 private:
  struct Directory {
    std::uint64_t entries = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
  };

  ArchiveFault findDirectory(Directory& directory);
  ArchiveFault readZip64Records(std::uint64_t endRecordOffset, Directory& directory);
  ArchiveFault readDirectory(const Directory& directory);
  void readLocalHeader(ZipMember& member, std::uint64_t dataLimit);
  void refuseOverlaps();

  RandomAccessSource& source_;
  InflateBudget& budget_;
  std::vector<ZipMember> members_;
  ArchiveFault fault_ = ArchiveFault::none;
  bool walked_ = false;
  WalkStop walkStop_;
};

}  // namespace kestrio::containers
