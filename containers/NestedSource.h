#pragma once

#include <cstddef>
#include <memory>

#include "containers/RandomAccessSource.h"
#include "containers/ZipArchive.h"
#include "platform/FileHandles.h"

namespace kestrio::containers {

struct MemberSource {
  std::unique_ptr<RandomAccessSource> source;  // null when the member cannot be had
  MemberFault fault = MemberFault::none;
};

// A member of an archive as a source of its own, to open the archive it
// holds with the same budget. A stored member is read in place, through the
// outer source (its CRC-32 is not checked: that would read it twice); a
// deflated one is inflated once into `spool`, a file opened for reading and
// writing ("w+b") where the caller wants it, and read from there. The outer
// archive outlives the source.
MemberSource openMemberSource(const ZipArchive& archive, std::size_t index, platform::FileHandle spool);

// The same with a temporary file of the system's (std::tmpfile) as the spool.
MemberSource openMemberSource(const ZipArchive& archive, std::size_t index);

}  // namespace kestrio::containers
