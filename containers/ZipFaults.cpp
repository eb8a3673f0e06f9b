/*
 * Turns a fault code into a fixed English phrase through two overloads, one for faults of a whole
 * archive and one for faults of a single member. Each is a switch that returns a string literal,
 * so the pointer stays valid for the whole run and the caller neither frees nor copies it.
 */
#include "containers/ZipFaults.h"

namespace kestrio::containers {

// The switch has no default, so a compiler that checks switches over enums can point out an
// enumerator added without a text.
const char* describe(ArchiveFault fault) {
  switch (fault) {
    case ArchiveFault::none: return "no fault";
    case ArchiveFault::notAnArchive: return "not a ZIP archive (no end of central directory)";
    case ArchiveFault::damagedEndRecord: return "the end of central directory is damaged";
    case ArchiveFault::spansDisks: return "a part of an archive split over several disks";
    case ArchiveFault::directoryOutside: return "the central directory lies outside the file";
    case ArchiveFault::damagedDirectory: return "the central directory is damaged or cut short";
    case ArchiveFault::readFailed: return "the archive could not be read";
    case ArchiveFault::outOfMemory: return "the central directory does not fit in memory";
  }
  // Reached only by a value that matches no enumerator, such as one cast from an integer; the
  // caller still gets a printable string, not null.
  return "unknown fault";
}

const char* describe(MemberFault fault) {
  switch (fault) {
    case MemberFault::none: return "no fault";
    case MemberFault::unsupportedMethod: return "compressed with a method other than deflate";
    case MemberFault::encrypted: return "encrypted";
    case MemberFault::noLocalHeader: return "its local header is missing";
    case MemberFault::headersDisagree: return "its local header disagrees with the central directory";
    case MemberFault::runsPastEnd: return "its data runs past the end of the archive";
    case MemberFault::overlaps: return "its data overlaps another member's";
    // The text quotes the option --max-inflate, so the two have to change together.
    case MemberFault::budgetSpent: return "inflating it would pass the inflation budget (--max-inflate)";
    case MemberFault::damagedData: return "its compressed data is damaged";
    case MemberFault::cutShort: return "its compressed data is cut short";
    case MemberFault::sizeMismatch: return "it holds another number of bytes than its headers say";
    case MemberFault::crcMismatch: return "its CRC-32 does not match";
    case MemberFault::readFailed: return "it could not be read";
    case MemberFault::inflateNotBuilt: return "deflated, which is unsupported in this build (it needs zlib)";
    case MemberFault::cutOff: return "the archive ends inside it";
  }
  return "unknown fault";
}

}  // namespace kestrio::containers
