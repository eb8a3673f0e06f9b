/*
 * Rebuilds a list of ZIP members by stepping from one local header to the next, starting at byte
 * 0. Each step checks the signature, reads name and extra field, and then takes one of three
 * paths: a member with known sizes is stepped over, one with a data descriptor is inflated to find
 * its end, and one that the source cuts is kept with the bytes there are. The members and the
 * reason for stopping gather in one result, and each path that ends the walk records that reason.
 * Inflated bytes are charged to the caller's budget, though the output is thrown away.
 */
#include "containers/ZipLocalWalk.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>

#include "containers/Crc32.h"
#include "containers/Inflater.h"
#include "containers/Zip64Extra.h"
#include "containers/ZipFormat.h"

namespace kestrio::containers {

using namespace zip;

namespace {

// Far more than any real document holds; each costs a member's memory.
constexpr std::size_t kMostMembers = std::size_t{1} << 20;
// Bounds the names of the whole walk together, 16 MiB. A single name may take 65535 bytes, so the
// member count alone would still allow about 64 GiB of them.
constexpr std::uint64_t kMostNameBytes = std::uint64_t{16} << 20;

constexpr std::size_t kPiece = 64 * 1024;

// Where a deflate stream that starts at `start` ends, inflated to know it.
struct StreamEnd {
  MemberFault fault = MemberFault::none;
  bool ended = false;  // false and no fault: the source ends first
  std::uint64_t compressed = 0;
  std::uint64_t inflated = 0;
  std::uint32_t crc = 0;
};

// Inflates from `start` and keeps only the counts and the CRC-32. A return with a fault builds a
// fresh result, so its counts and CRC-32 are zero whatever was inflated before.
StreamEnd findStreamEnd(RandomAccessSource& source, std::uint64_t start, InflateBudget& budget) {
  StreamEnd end;
  struct Buffers {
    Inflater inflater;
    std::array<std::uint8_t, kPiece> input;
    std::array<std::uint8_t, kPiece> output;
  };
  if (!Inflater::built()) return {MemberFault::inflateNotBuilt};
  std::unique_ptr<Buffers> buffers;
  try {
    buffers = std::make_unique<Buffers>();
  } catch (const std::bad_alloc&) {
    return {MemberFault::readFailed};
  }
  if (!buffers->inflater.ready()) return {MemberFault::readFailed};
  Inflater& inflater = buffers->inflater;
  std::uint64_t next = start;
  for (;;) {
    // The input buffer is refilled only once the inflater has used all of it, so no unread byte is
    // overwritten and the leftover counted at the stream's end belongs to the latest piece.
    if (inflater.inputLeft() == 0 && next < source.size()) {
      const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, source.size() - next));
      const std::size_t got = source.readAt(next, std::span(buffers->input).first(wanted));
      if (got < wanted) return {MemberFault::readFailed};
      next += got;
      inflater.give(std::span(buffers->input).first(got));
    }
    const bool spent = inflater.inputLeft() == 0;  // the source's last byte is given
    const Inflater::Step step = inflater.inflate(buffers->output);
    if (step.status == Inflater::Status::damaged || step.status == Inflater::Status::stuck) {
      return {MemberFault::damagedData};
    }
    // The budget is asked after each step, and a step makes at most one 64 KiB output buffer, so a
    // stream that expands enormously is stopped early.
    if (!budget.spend(step.made)) return {MemberFault::budgetSpent};
    end.crc = crc32Of(end.crc, std::span(buffers->output).first(step.made));
    end.inflated += step.made;
    if (step.status == Inflater::Status::ended) {
      end.ended = true;
      // What was given less what was left unused: with start 100, one full piece read (next 65636)
      // and 65036 bytes left over, the stream took 500 bytes.
      end.compressed = next - start - inflater.inputLeft();
      return end;
    }
    // Running out of input is not enough to stop, since zlib may still hold output; only a step
    // that had no input and made nothing shows that the stream is cut.
    if (spent && step.made == 0) return end;  // the source ends inside the stream
  }
}

// The length of the data descriptor at `at`, which repeats the member's
// CRC-32 and sizes, 8-byte ones for a ZIP64 member, after an optional
// signature; it gives the CRC-32 to check. 0 when the sizes there are not
// the member's.
std::uint64_t readDescriptor(RandomAccessSource& source, std::uint64_t at, ZipMember& member, bool zip64) {
  const std::size_t width = zip64 ? 8 : 4;
  std::array<std::uint8_t, 4 + 4 + 8 + 8> bytes{};
  const std::size_t got = source.readAt(at, bytes);
  // Tries the layout that starts `from` bytes in. The member's CRC-32 is replaced only when both
  // sizes agree, so a failed try leaves it as it was.
  const auto says = [&](std::size_t from) {
    if (got < from + 4 + 2 * width) return false;
    FieldReader fields(std::span<const std::uint8_t>(bytes).first(got).subspan(from));
    const std::uint32_t crc = fields.u32();
    const std::uint64_t compressed = zip64 ? fields.u64() : fields.u32();
    const std::uint64_t inflated = zip64 ? fields.u64() : fields.u32();
    if (compressed != member.compressedSize || inflated != member.uncompressedSize) return false;
    member.crc32 = crc;
    return true;
  };
  // A CRC-32 can happen to equal the signature, so when this layout's sizes disagree the one
  // without a signature is tried too. The lengths are 16 and 12 bytes, or 24 and 20 for ZIP64.
  if (got >= 4 && FieldReader(bytes).u32() == dataDescriptorSignature && says(4)) return 4 + 4 + 2 * width;
  return says(0) ? 4 + 2 * width : 0;
}

// Holds the state of one walk. Since run() moves the result out, an object serves for a single
// run.
class Walk {
 public:
  Walk(RandomAccessSource& source, InflateBudget& budget) : source_(source), budget_(budget) {}

  LocalWalk run() {
    std::uint64_t offset = 0;
    while (next(offset)) {
    }
    return std::move(walk_);
  }

 private:
  // Takes the member at `offset` and moves past it; false once the walk stops.
  bool next(std::uint64_t& offset) {
    const std::uint64_t size = source_.size();
    // `offset` never passes `size`, because each step checks its length against the bytes left;
    // equality therefore catches the end, and an empty source stops here with no members.
    if (offset == size) return stop(WalkEnd::endOfInput, offset);
    if (walk_.members.size() == kMostMembers) return stop(WalkEnd::tooManyMembers, offset);
    std::array<std::uint8_t, localHeaderSize> fixed{};
    const std::size_t got = source_.readAt(offset, fixed);
    const std::uint32_t signature = FieldReader(std::span(fixed).first(std::min<std::size_t>(got, 4))).u32();
    // A source that ends one to three bytes into a signature, such as after "PK", counts as cut
    // short and not as holding foreign bytes.
    const bool cutSignature = got < 4 && std::equal(fixed.begin(), fixed.begin() + static_cast<std::ptrdiff_t>(got),
                                                    std::array<std::uint8_t, 4>{'P', 'K', 3, 4}.begin());
    if (got >= 4 && signature == centralHeaderSignature) return stop(WalkEnd::centralDirectory, offset);
    if (cutSignature) return stop(WalkEnd::endOfInput, offset);
    if (got < 4 || signature != localHeaderSignature) return stop(WalkEnd::otherBytes, offset);
    if (got < localHeaderSize) return stop(WalkEnd::endOfInput, offset);

    const LocalHeader header = localHeaderFields(fixed);
    const std::uint64_t dataOffset = offset + localHeaderSize + header.nameLength + header.extraLength;
    // A header cut inside its name or extra field adds no member. Past this check, `size -
    // dataOffset` cannot wrap below zero.
    if (dataOffset > size) return stop(WalkEnd::endOfInput, offset);
    if ((nameBytes_ += header.nameLength) > kMostNameBytes) return stop(WalkEnd::tooManyMembers, offset);

    ZipMember member;
    std::vector<std::uint8_t> extra;
    try {
      member.name.resize(header.nameLength);
      extra.resize(header.extraLength);
    } catch (const std::bad_alloc&) {
      return stop(WalkEnd::tooManyMembers, offset);
    }
    const std::uint64_t nameOffset = offset + localHeaderSize;
    if (source_.readAt(nameOffset, std::span(reinterpret_cast<std::uint8_t*>(member.name.data()),
                                             member.name.size())) != member.name.size() ||
        source_.readAt(nameOffset + header.nameLength, extra) != extra.size()) {
      return stop(WalkEnd::otherBytes, offset);
    }
    member.method = header.method;
    member.flags = header.flags;
    member.crc32 = header.crc;
    member.compressedSize = header.compressedSize;
    member.uncompressedSize = header.uncompressedSize;
    member.headerOffset = offset;
    member.dataOffset = dataOffset;
    // The local header of a ZIP64 member holds both sizes in its extra field.
    const bool zip64 = zip64Field(extra).present;
    if (!applyZip64Extra(extra, member, header.uncompressedSize == zip64Marker32,
                         header.compressedSize == zip64Marker32, false)) {
      return stop(WalkEnd::otherBytes, offset);
    }

    // This comes before the header's sizes are used, since with this flag they follow the data and
    // the header's own cannot be relied on to find the next member.
    if (member.flags & flagDataDescriptor) return takeDescribed(std::move(member), zip64, offset);
    // A member that cannot be read is still listed and stepped over, because its compressed size
    // is enough to find the next header.
    member.fault = headerFault(member);
    // Subtracting avoids the overflow that adding a huge declared size to the offset could cause.
    // With size 1000, data at 38 and 2000 bytes declared, 962 are there and the member is cut.
    if (member.compressedSize > size - dataOffset) return takeCut(std::move(member), size - dataOffset);
    offset = dataOffset + member.compressedSize;
    walk_.members.push_back(std::move(member));
    return true;
  }

  // A member whose sizes follow its data: only a deflate stream tells its end.
  bool takeDescribed(ZipMember member, bool zip64, std::uint64_t& offset) {
    // Stored data has no end mark and encrypted data cannot be inflated, so the member is not
    // listed; the stop carries its name instead.
    if ((member.flags & flagEncrypted) || member.method != methodDeflated) {
      return stop(WalkEnd::unknownEnd, offset, member.name);
    }
    const StreamEnd end = findStreamEnd(source_, member.dataOffset, budget_);
    // Both values come from the inflated data. The CRC-32 stands unless a matching descriptor
    // replaces it, and for a cut member the size is what its remaining bytes inflate to.
    member.crc32 = end.crc;
    member.uncompressedSize = end.inflated;
    if (end.fault != MemberFault::none) {
      member.fault = end.fault;
      member.compressedSize = 0;
      // Copied before the member is moved into the list, because the stop needs the name as well.
      const std::string name = member.name;
      walk_.members.push_back(std::move(member));
      return stop(WalkEnd::unreadableMember, offset, name);
    }
    if (!end.ended) return takeCut(std::move(member), source_.size() - member.dataOffset);
    // Must be set before the descriptor is read, which is compared with this size and the inflated
    // one.
    member.compressedSize = end.compressed;
    const std::uint64_t dataEnd = member.dataOffset + end.compressed;
    const std::uint64_t descriptor = readDescriptor(source_, dataEnd, member, zip64);
    walk_.members.push_back(std::move(member));
    offset = dataEnd + descriptor;
    if (descriptor != 0) return true;
    // Without a descriptor that agrees, where the next member starts is unknown.
    const bool cutInside = source_.size() - dataEnd < 4 + 4 + 2 * (zip64 ? 8 : 4);
    return stop(cutInside ? WalkEnd::endOfInput : WalkEnd::otherBytes, dataEnd);
  }

  // A member that the end of the source cuts: what there is of it is read.
  bool takeCut(ZipMember member, std::uint64_t there) {
    member.compressedSize = there;
    // Stored bytes map one to one, so both sizes shrink together; a deflated member keeps the
    // inflated size it came with.
    if (member.method == methodStored) member.uncompressedSize = there;
    member.cut = true;
    const std::uint64_t end = member.dataOffset + there;
    walk_.members.push_back(std::move(member));
    return stop(WalkEnd::endOfInput, end);
  }

  // Returns false so that a caller can record the stop and end the loop in run() with one return
  // statement.
  bool stop(WalkEnd end, std::uint64_t offset, std::string member = {}) {
    walk_.stop = {end, offset, std::move(member)};
    return false;
  }

  RandomAccessSource& source_;
  InflateBudget& budget_;
  LocalWalk walk_;
  std::uint64_t nameBytes_ = 0;
};

}  // namespace

// The member and name limits start afresh with each call, while the budget carries on from
// whatever was spent before.
LocalWalk walkLocalHeaders(RandomAccessSource& source, InflateBudget& budget) { return Walk(source, budget).run(); }

}  // namespace kestrio::containers
