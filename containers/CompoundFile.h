#pragma once

// An OLE compound file (.ppt, .doc, .xls, embedded objects) read from its
// public layout (Microsoft's [MS-CFB]), bounded against hostile files:
//
//   CompoundFile file(source);                  // header, FAT, mini FAT, directory
//   if (file.fault() != CompoundFault::none) -> describe(file.fault())
//   for (std::size_t i = 0; i < file.streams().size(); ++i) {
//     if (file.streams()[i].fault != CompoundFault::none) -> describe(...)
//     std::unique_ptr<RandomAccessSource> stream = file.openStream(i);
//   }
//
// Every sector chain is followed once, when the file is opened, each sector
// claimed by one chain at most: a chain that loops, leaves the file or runs
// into another stream's sectors is a fault of its own stream, not a hang.
// The directory's trees are walked with a stack of our own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "containers/RandomAccessSource.h"

namespace kestrio::containers {

enum class CompoundFault {
  none,
  notCompoundFile,   // no compound file's signature and header
  damagedHeader,     // a sector size or a table count that cannot be
  damagedFat,        // a FAT or DIFAT sector past the file's end, or a DIFAT chain that loops
  damagedDirectory,  // the directory's chain is broken or its root is missing
  nestedTooDeep,     // storages nest deeper than any document's
  chainLoops,        // a stream's sector chain comes back to a sector it had passed
  chainLeavesFile,   // a stream's sector chain names a sector past the file's end
  chainShort,        // a stream's sector chain ends before its stated size
  chainShared,       // a stream's sectors belong to another stream too
  readFailed,        // the system failed a read
  outOfMemory,       // the tables cannot be held
};

// A short text for each, to follow a file's or a stream's name in a warning.
const char* describe(CompoundFault fault);

struct CompoundStream {
  std::string path;  // its storages and its name, '/' between, UTF-8, unchecked: escape before printing
  std::uint64_t size = 0;
  CompoundFault fault = CompoundFault::none;
};

class CompoundFile {
 public:
  // Storages nested deeper than this are refused; no document nests a tenth as deep.
  static constexpr std::size_t kDeepestStorage = 256;

  // The source outlives the file.
  explicit CompoundFile(RandomAccessSource& source);
  ~CompoundFile();
  CompoundFile(const CompoundFile&) = delete;
  CompoundFile& operator=(const CompoundFile&) = delete;

  CompoundFault fault() const { return fault_; }
  // Every stream the directory reaches from the root, in the order of a walk
  // down its trees.
  std::span<const CompoundStream> streams() const { return streams_; }
  // A stream's bytes, read through its sectors where they stand: null for a
  // stream with a fault. The file outlives the source.
  std::unique_ptr<RandomAccessSource> openStream(std::size_t index) const;

  struct Layout;

 private:
  struct Reading;  // what the steps of read() share
  void read();
  CompoundFault readHeader(Reading& reading);
  CompoundFault readFat(Reading& reading);
  CompoundFault readDirectory(Reading& reading);
  CompoundFault readMiniStream(Reading& reading);
  CompoundFault takeStreams(Reading& reading);

  RandomAccessSource& source_;
  std::unique_ptr<Layout> layout_;
  std::vector<CompoundStream> streams_;
  CompoundFault fault_ = CompoundFault::none;
};

}  // namespace kestrio::containers
