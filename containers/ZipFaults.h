#pragma once

namespace kestrio::containers {

// Why an archive's directory could not be read.
enum class ArchiveFault {
  none,
  notAnArchive,      // no end record in the last 64 KiB
  damagedEndRecord,  // the end record or its ZIP64 records contradict themselves or the file
  spansDisks,        // a part of a split archive
  directoryOutside,  // the central directory lies past the end of the file
  damagedDirectory,  // an entry of the central directory is cut short or not one
  readFailed,        // the system failed a read
  outOfMemory,       // the directory's entries cannot be held
};

// Why a member's bytes are not given whole, or were not what its headers
// said. `none` after a read: every byte arrived and the CRC-32 matched.
enum class MemberFault {
  none,
  unsupportedMethod,  // neither stored nor deflated
  encrypted,          // its data is encrypted
  noLocalHeader,      // its local header is missing or past the file's end
  headersDisagree,    // its local header gives another method, CRC or size than the directory
  runsPastEnd,        // its data runs into the central directory or past the file's end
  overlaps,           // its bytes overlap another member's, read under that member instead
  budgetSpent,        // inflating it would pass the bytes the input may inflate to
  damagedData,        // its compressed data is not valid deflate
  cutShort,           // its compressed data ends before the member does
  sizeMismatch,       // it holds more or fewer bytes than its headers say
  crcMismatch,        // every byte arrived, but the CRC-32 does not match
  readFailed,         // the system failed a read
  inflateNotBuilt,    // deflated, and this build has no zlib to inflate it
  cutOff,             // the archive ends inside it: the bytes before are given
};

// Where a walk through the local headers of an archive without its
// directory stopped.
enum class WalkEnd {
  endOfInput,        // the archive ends, between members or inside one
  centralDirectory,  // its first entry: the archive is whole but for its end record
  otherBytes,        // bytes that are no local header
  unknownEnd,        // a member whose data descriptor alone would say where it ends
  unreadableMember,  // a member whose deflated data could not be inflated to its end
  tooManyMembers,    // more members than any real document holds
};

// A short text for each, to follow a file's or a member's name in a warning.
const char* describe(ArchiveFault fault);
const char* describe(MemberFault fault);

}  // namespace kestrio::containers
