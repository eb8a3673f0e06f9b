/*
 * Opens a ZIP archive from its end: findDirectory() locates the central directory, readDirectory()
 * makes a member of each entry, and readLocalHeader() checks each against its local header and
 * finds its data. refuseOverlaps() comes last, since it needs every member's data offset. A fault
 * of the archive empties the member list, after which a damaged archive may be walked by its local
 * headers instead. A fault of one member stays on that member, and the others remain usable.
 */
#include "containers/ZipArchive.h"

#include <algorithm>
#include <array>
#include <new>
#include <numeric>

#include "containers/Zip64Extra.h"
#include "containers/ZipFormat.h"
#include "containers/ZipLocalWalk.h"

namespace kestrio::containers {

using namespace zip;

namespace {

// Reads a range of a source front to back through a buffer of its own, so
// that a directory of any size costs one piece of memory.
class SourceCursor {
 public:
  // `next_` and `left_` describe what has not yet been fetched from the source; bytes between
  // `at_` and `filled_` are fetched but not yet taken.
  SourceCursor(RandomAccessSource& source, std::uint64_t start, std::uint64_t size)
      : source_(source), next_(start), left_(size) {}

  // The next `count` bytes, or false when the range or the file ends first.
  bool take(std::span<std::uint8_t> destination) {
    std::size_t done = 0;
    while (done < destination.size()) {
      // The buffer is refilled only once it is empty, so a header that straddles two pieces is put
      // together from both.
      if (at_ == filled_ && !refill()) return false;
      const std::size_t count = std::min(destination.size() - done, filled_ - at_);
      std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(at_), count, destination.begin() + done);
      at_ += count;
      done += count;
    }
    return true;
  }

  // Passes over bytes without reading them when they lie beyond the buffer: with 100 buffered, a
  // skip of 300 drops those and moves `next_` on by 200.
  bool skip(std::uint64_t count) {
    const std::uint64_t buffered = filled_ - at_;
    if (count <= buffered) {
      at_ += static_cast<std::size_t>(count);
      return true;
    }
    count -= buffered;
    at_ = filled_;
    // Skipping past the range fails, so a comment's length cannot lead outside the directory.
    if (count > left_) return false;
    next_ += count;
    left_ -= count;
    return true;
  }

 private:
  bool refill() {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), left_));
    if (wanted == 0) return false;
    filled_ = source_.readAt(next_, std::span(buffer_).first(wanted));
    at_ = 0;
    next_ += filled_;
    left_ -= filled_;
    // A short read counts as failure even when some bytes came, because the range was expected to
    // lie within the source.
    return filled_ == wanted;
  }

  RandomAccessSource& source_;
  std::uint64_t next_;
  std::uint64_t left_;
  std::array<std::uint8_t, 64 * 1024> buffer_;
  std::size_t filled_ = 0;
  std::size_t at_ = 0;
};

bool readExactly(RandomAccessSource& source, std::uint64_t offset, std::span<std::uint8_t> destination) {
  return source.readAt(offset, destination) == destination.size();
}

std::uint32_t signatureAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  return FieldReader(bytes.subspan(at)).u32();
}

}  // namespace

ZipArchive::ZipArchive(RandomAccessSource& source, InflateBudget& budget, WhenDamaged whenDamaged)
    : source_(source), budget_(budget) {
  Directory directory;
  // The fault found here stays set even when the walk below finds members; `walked_` is what tells
  // the two cases apart.
  fault_ = findDirectory(directory);
  if (fault_ == ArchiveFault::none) fault_ = readDirectory(directory);
  if (fault_ != ArchiveFault::none) {
    // Entries read before the fault are dropped, so that half a directory is not taken for a whole
    // one.
    members_.clear();
    members_.shrink_to_fit();
    // A split archive's part, or a system that fails reads, is not damaged.
    const bool damaged = fault_ == ArchiveFault::notAnArchive || fault_ == ArchiveFault::damagedEndRecord ||
                         fault_ == ArchiveFault::directoryOutside || fault_ == ArchiveFault::damagedDirectory;
    if (damaged && whenDamaged == WhenDamaged::walkLocalHeaders) {
      LocalWalk walk = walkLocalHeaders(source_, budget_);
      // Zeros after a signature read as an empty member: only bytes show that the walk found members.
      walked_ = std::any_of(walk.members.begin(), walk.members.end(), [](const ZipMember& member) {
        return member.fault == MemberFault::none && member.compressedSize > 0;
      });
      if (walked_) {
        members_ = std::move(walk.members);
        walkStop_ = std::move(walk.stop);
      }
    }
    return;
  }
  // Members' headers and data must end where the directory begins, hence its offset as the limit.
  for (ZipMember& member : members_) readLocalHeader(member, directory.offset);
  refuseOverlaps();
}

// Searches the file's tail backwards for the end record, takes the directory's place from it or
// from the ZIP64 records, and checks that place against the file before anything relies on it.
ArchiveFault ZipArchive::findDirectory(Directory& directory) {
  const std::uint64_t fileSize = source_.size();
  if (fileSize < endRecordSize) return ArchiveFault::notAnArchive;
  // The end record is the last thing in the file but for its comment.
  const std::size_t tailSize =
      static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, endRecordSize + maxCommentSize));
  std::vector<std::uint8_t> tail(tailSize);
  const std::uint64_t tailStart = fileSize - tailSize;
  if (!readExactly(source_, tailStart, tail)) return ArchiveFault::readFailed;

  // One past the last offset at which a whole record fits, as the loop steps back before it looks.
  // In a tail one byte longer than the record, offsets 1 and then 0 are tried.
  std::size_t at = tailSize - endRecordSize + 1;
  for (;;) {
    if (at == 0) return ArchiveFault::notAnArchive;
    --at;
    if (signatureAt(tail, at) != endRecordSignature) continue;
    const std::size_t commentSize = FieldReader(std::span<const std::uint8_t>(tail).subspan(at + 20)).u16();
    // A signature may occur by chance within the comment, so a match counts only when the comment
    // it states fits in the bytes after it. Fewer bytes than remain are accepted, which allows for
    // something appended to the archive.
    if (commentSize <= tailSize - at - endRecordSize) break;
  }

  FieldReader fields(std::span<const std::uint8_t>(tail).subspan(at + 4));
  const std::uint16_t disk = fields.u16();
  const std::uint16_t directoryDisk = fields.u16();
  const std::uint16_t entriesOnDisk = fields.u16();
  const std::uint16_t entries = fields.u16();
  directory.entries = entries;
  directory.size = fields.u32();
  directory.offset = fields.u32();
  const std::uint64_t endRecordOffset = tailStart + at;

  // Any one of these markers says that the real value did not fit and stands in the ZIP64 end
  // record.
  const bool zip64 = entries == zip64Marker16 || directory.size == zip64Marker32 || directory.offset == zip64Marker32;
  std::uint64_t directoryEnd = endRecordOffset;
  // A locator found right before the end record is followed even when no value is marked.
  if (endRecordOffset >= zip64LocatorSize &&
      (zip64 || (at >= zip64LocatorSize && signatureAt(tail, at - zip64LocatorSize) == zip64LocatorSignature))) {
    const ArchiveFault fault = readZip64Records(endRecordOffset, directory);
    if (fault != ArchiveFault::none) return fault;
    // readZip64Records() accepts the record only right before its locator, so the directory has to
    // end where that record starts.
    directoryEnd = endRecordOffset - zip64LocatorSize - zip64EndRecordSize;
  } else if (zip64) {
    return ArchiveFault::damagedEndRecord;
  } else if (disk != 0 || directoryDisk != 0 || entriesOnDisk != entries) {
    return ArchiveFault::spansDisks;
  }

  // Offset and size are compared by subtraction, since their sum could wrap around with 64-bit
  // values. In a file of 1000 bytes whose directory must end by 978, offset 900 with size 200 is a
  // damaged end record, while offset 5000 lies outside the file.
  if (directory.offset > directoryEnd || directory.size > directoryEnd - directory.offset) {
    return directory.offset >= fileSize ? ArchiveFault::directoryOutside : ArchiveFault::damagedEndRecord;
  }
  // Every entry takes a fixed part at least, which bounds the count by the
  // file's size before anything is allocated for it.
  if (directory.entries > directory.size / centralHeaderSize) return ArchiveFault::damagedEndRecord;
  return ArchiveFault::none;
}

// Replaces all three values of `directory` with the 64-bit ones, including those the end record
// did not mark. The caller has made sure that a locator fits before `endRecordOffset`, without
// which the first subtraction would wrap around.
ArchiveFault ZipArchive::readZip64Records(std::uint64_t endRecordOffset, Directory& directory) {
  std::array<std::uint8_t, zip64LocatorSize> locator;
  if (!readExactly(source_, endRecordOffset - zip64LocatorSize, locator)) return ArchiveFault::readFailed;
  FieldReader locatorFields(locator);
  if (locatorFields.u32() != zip64LocatorSignature) return ArchiveFault::damagedEndRecord;
  const std::uint32_t recordDisk = locatorFields.u32();
  const std::uint64_t recordOffset = locatorFields.u64();
  const std::uint32_t disks = locatorFields.u32();
  // A disk count of 0 is accepted as well as 1.
  if (recordDisk != 0 || disks > 1) return ArchiveFault::spansDisks;
  // The record stands right before its locator; its extensible data, which
  // this reader does not use, is not allowed to push it elsewhere.
  if (endRecordOffset < zip64LocatorSize + zip64EndRecordSize ||
      recordOffset != endRecordOffset - zip64LocatorSize - zip64EndRecordSize) {
    return ArchiveFault::damagedEndRecord;
  }
  std::array<std::uint8_t, zip64EndRecordSize> record;
  if (!readExactly(source_, recordOffset, record)) return ArchiveFault::readFailed;
  FieldReader fields(record);
  if (fields.u32() != zip64EndRecordSignature) return ArchiveFault::damagedEndRecord;
  fields.skip(8 + 2 + 2);  // record size, versions
  const std::uint32_t disk = fields.u32();
  const std::uint32_t directoryDisk = fields.u32();
  const std::uint64_t entriesOnDisk = fields.u64();
  directory.entries = fields.u64();
  directory.size = fields.u64();
  directory.offset = fields.u64();
  if (disk != 0 || directoryDisk != 0 || entriesOnDisk != directory.entries) return ArchiveFault::spansDisks;
  return ArchiveFault::none;
}

ArchiveFault ZipArchive::readDirectory(const Directory& directory) {
  try {
    // findDirectory() has bounded the count by the directory's size, so a false count cannot ask
    // for more than the file could hold.
    members_.reserve(static_cast<std::size_t>(directory.entries));
  } catch (const std::bad_alloc&) {
    return ArchiveFault::outOfMemory;
  }
  // The cursor ends with the directory's stated size, so an entry that runs beyond it fails in
  // take() or skip().
  SourceCursor cursor(source_, directory.offset, directory.size);
  std::array<std::uint8_t, centralHeaderSize> header;
  std::vector<std::uint8_t> extra;
  for (std::uint64_t index = 0; index < directory.entries; ++index) {
    if (!cursor.take(header) || signatureAt(header, 0) != centralHeaderSignature) return ArchiveFault::damagedDirectory;
    FieldReader fields(header);
    fields.skip(4 + 2 + 2);  // signature, versions
    ZipMember member;
    member.flags = fields.u16();
    member.method = fields.u16();
    fields.skip(2 + 2);  // time, date
    member.crc32 = fields.u32();
    const std::uint32_t compressedSize = fields.u32();
    const std::uint32_t uncompressedSize = fields.u32();
    const std::uint16_t nameLength = fields.u16();
    const std::uint16_t extraLength = fields.u16();
    const std::uint16_t commentLength = fields.u16();
    const std::uint16_t disk = fields.u16();
    fields.skip(2 + 4);  // attributes
    const std::uint32_t headerOffset = fields.u32();
    // The 32-bit values go in first; applyZip64Extra() then overwrites just those that hold the
    // marker.
    member.compressedSize = compressedSize;
    member.uncompressedSize = uncompressedSize;
    member.headerOffset = headerOffset;

    try {
      member.name.resize(nameLength);
      extra.resize(extraLength);
    } catch (const std::bad_alloc&) {
      return ArchiveFault::outOfMemory;
    }
    // Name, extra fields and comment follow the header in this order. The comment is skipped but
    // must still be passed over, or the next header would be read from the middle of it.
    if (!cursor.take(std::span(reinterpret_cast<std::uint8_t*>(member.name.data()), nameLength)) ||
        !cursor.take(extra) || !cursor.skip(commentLength)) {
      return ArchiveFault::damagedDirectory;
    }
    // A disk number holding the marker does not make the archive a split one; any other number but
    // 0 does.
    const bool disk64 = disk == zip64Marker16;
    if (!applyZip64Extra(extra, member, uncompressedSize == zip64Marker32, compressedSize == zip64Marker32,
                         headerOffset == zip64Marker32)) {
      return ArchiveFault::damagedDirectory;
    }
    if (disk != 0 && !disk64) return ArchiveFault::spansDisks;

    // Judged after the ZIP64 values are in: a stored member with one size marked would otherwise
    // seem to have two different sizes.
    member.fault = headerFault(member);
    // A member with a fault is kept too, so that indexes follow the directory's order.
    members_.push_back(std::move(member));
  }
  return ArchiveFault::none;
}

// Finds where the member's data starts and checks that both headers tell the same story. A fault
// already set from the directory is kept, here and below, as the first reason found.
void ZipArchive::readLocalHeader(ZipMember& member, std::uint64_t dataLimit) {
  std::array<std::uint8_t, localHeaderSize> header;
  // Checked in this order so that the subtraction cannot wrap around.
  if (member.headerOffset > dataLimit || dataLimit - member.headerOffset < localHeaderSize) {
    if (member.fault == MemberFault::none) member.fault = MemberFault::noLocalHeader;
    return;
  }
  if (!readExactly(source_, member.headerOffset, header)) {
    if (member.fault == MemberFault::none) member.fault = MemberFault::readFailed;
    return;
  }
  const auto [signature, flags, method, crc, compressedSize, uncompressedSize, nameLength, extraLength] =
      localHeaderFields(header);
  // The name and extra lengths are the local header's own, as its extra fields may differ in
  // length from the directory's.
  member.dataOffset = member.headerOffset + localHeaderSize + nameLength + extraLength;

  // With a data descriptor the local header may leave the CRC and the sizes
  // at zero; a field marked for ZIP64 is in the local extra field, and the
  // central directory's value is the one read.
  const auto agrees = [](std::uint64_t local, std::uint64_t central, bool deferred) {
    // With a data descriptor, a local CRC of 0 agrees with any central one; without it, the same 0
    // makes the headers disagree.
    return local == central || local == zip64Marker32 || (deferred && local == 0);
  };
  const bool deferred = (flags & flagDataDescriptor) != 0;
  // Method and encryption must match exactly, as a data descriptor does not put them off.
  const bool headersAgree = method == member.method && (flags & flagEncrypted) == (member.flags & flagEncrypted) &&
                            agrees(crc, member.crc32, deferred) &&
                            agrees(compressedSize, member.compressedSize, deferred) &&
                            agrees(uncompressedSize, member.uncompressedSize, deferred);

  MemberFault fault = MemberFault::none;
  if (signature != localHeaderSignature) {
    fault = MemberFault::noLocalHeader;
  } else if (!headersAgree) {
    fault = MemberFault::headersDisagree;
  } else if (member.dataOffset > dataLimit || member.compressedSize > dataLimit - member.dataOffset) {
    fault = MemberFault::runsPastEnd;
  }
  if (member.fault == MemberFault::none) member.fault = fault;
  // An offset of 0 marks a member that could not be placed, and refuseOverlaps() passes it by. An
  // encrypted member with a sound local header keeps its offset, so its bytes still count as
  // taken.
  if (fault != MemberFault::none) member.dataOffset = 0;
}

// Judges a member by its directory values alone. Encryption is tested first, so an encrypted
// member is reported as such whatever its method or sizes.
MemberFault headerFault(const ZipMember& member) {
  if (member.flags & flagEncrypted) return MemberFault::encrypted;
  if (member.method != methodStored && member.method != methodDeflated) return MemberFault::unsupportedMethod;
  // Stored data is read as it stands, so its two sizes must be the same number; openMemberSource()
  // sizes its window by the uncompressed one.
  if (member.method == methodStored && member.compressedSize != member.uncompressedSize) {
    return MemberFault::sizeMismatch;
  }
  return MemberFault::none;
}

void ZipArchive::refuseOverlaps() {
  // Members that could be placed, in the order of their bytes in the file;
  // one that starts inside the bytes of one before it is refused, so that no
  // byte of the file is read for two members (the overlapping-entries bomb).
  std::vector<std::size_t> order;
  order.reserve(members_.size());
  for (std::size_t index = 0; index < members_.size(); ++index) {
    // Data comes after a local header, so 0 is never a real data offset.
    if (members_[index].dataOffset != 0) order.push_back(index);
  }
  // Being stable, the sort keeps entries that share a header in directory order: the first listed
  // keeps the bytes and the later ones are refused.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return members_[a].headerOffset < members_[b].headerOffset; });
  std::uint64_t placedEnd = 0;
  std::size_t placed = 0;
  bool anyPlaced = false;
  for (const std::size_t index : order) {
    ZipMember& member = members_[index];
    // If one member's data ends at 100, a header at 60 is refused and one at 100 is accepted.
    if (anyPlaced && member.headerOffset < placedEnd) {
      if (member.fault == MemberFault::none) member.fault = MemberFault::overlaps;
      // Records which member holds the bytes, even when an earlier fault is kept.
      member.overlapped = placed;
      continue;
    }
    // Only an accepted member moves the end. A refused one that claims bytes up to 300 does not
    // cause a later member at 200 to be refused.
    placedEnd = member.dataOffset + member.compressedSize;
    placed = index;
    anyPlaced = true;
  }
}

}  // namespace kestrio::containers
