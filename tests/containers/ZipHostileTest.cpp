// Archives that lie, are damaged or are built to exhaust the reader: each
// ends with its reason, never a read outside the file, and the budget holds.
#include <gtest/gtest.h>

#include <functional>

#include "containers/NestedSource.h"
#include "containers/ZipArchive.h"
#include "tests/containers/MemberContents.h"

namespace kestrio::testing {
namespace {

using containers::ArchiveFault;
using containers::InflateBudget;
using containers::InflateLimits;
using containers::MemberFault;
using containers::MemorySource;
using containers::ZipArchive;

// The end record's fields, counted from the archive's end (no comment).
constexpr std::size_t endDisk = 22 - 4;
// Bytes 8 and 10 of the 22-byte record hold the entry count for this disk and the count in all, so
// they start 14 and 12 bytes before the end. A case that changes the count patches both, so that
// the two still agree.
constexpr std::size_t endEntriesOnDisk = 22 - 8;
constexpr std::size_t endEntries = 22 - 10;
constexpr std::size_t endDirectorySize = 22 - 12;
// The offset is the last field before the two-byte comment length, so it starts 6 bytes before the
// end. An archive comment would shift each of these distances by its length.
constexpr std::size_t endDirectoryOffset = 22 - 16;

// Takes the archive by value, so one base archive can serve many cases. fromEnd is the distance
// from the end to the field's first byte; it must be at least width and at most the archive's
// size, or the index leaves the buffer.
Bytes patchedFromEnd(Bytes bytes, std::size_t fromEnd, std::size_t width, std::uint64_t value) {
  // ZIP fields are little-endian, so the lowest byte goes first: 60000 is 0xEA60 and is written as
  // 0x60, 0xEA. A width of 8 is the widest that the shift of a 64-bit value allows.
  for (std::size_t i = 0; i < width; ++i)
    bytes[bytes.size() - fromEnd + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return bytes;
}

// One damaged archive and what the reader must say of it. An archive that is refused lists no
// outcomes, since the test expects it to have no members.
struct HostileCase {
  const char* name;
  // Runs after hostileCases has returned, so the lambdas stored here capture their data by value;
  // a captured reference would dangle.
  std::function<Bytes()> make;
  ArchiveFault archiveFault;
  std::vector<MemberFault> outcomes;  // after each member is read to its end
};

// Builds the table in two kinds: archives whose members are altered before buildZip writes them,
// and finished archives whose end records are patched afterwards. Where a sound member stands
// beside a bad one, the case also shows that one member's fault does not spoil the other.
std::vector<HostileCase> hostileCases() {
  // The stated sizes 49990 and 50010 further down lie ten bytes to either side of this length, so
  // a change here must be carried over to them.
  const Bytes text = sampleBytes(50000, 4);
  // The sound archive that the end-record cases patch. It has to stay without a comment and
  // without ZIP64 records for the distances from the end to hold.
  const Bytes plain =
      buildZip({storedMember("first-member-name.txt", text), deflatedMember("second-member.txt", text)});
  // Returns a maker that keeps its own copy of the members and builds the archive only when the
  // case is run.
  const auto zip = [](std::vector<BuiltMember> members) { return [members] { return buildZip(members); }; };
  // A stored member whose bytes are another member's whole local record;
  // that member's entry points inside it (the overlapping-entries bomb).
  BuiltMember inner = deflatedMember("inner", Bytes(100000, 0));
  // The record is copied into outer's data before inner's offset is changed; the offset belongs to
  // the directory entry and is no part of a local record.
  BuiltMember outer = storedMember("outer", localRecord(inner));
  // Outer comes first in the archive, so its data starts after the 30 fixed header bytes and its
  // five-letter name, at 35. That is where the embedded copy of inner's local header begins.
  inner.headerOffset = 30 + outer.name.size();
  return {
      {"NotAnArchive", [] { return sampleBytes(5000, 9); }, ArchiveFault::notAnArchive, {}},
      {"Empty", [] { return Bytes{}; }, ArchiveFault::notAnArchive, {}},
      {"BadCrcStored",
       zip({with(storedMember("a", text), [](auto& m) { m.crc = 1; })}),
       ArchiveFault::none,
       {MemberFault::crcMismatch}},
      {"BadCrcDeflated",
       zip({with(deflatedMember("a", text), [](auto& m) { m.crc = 1; }), storedMember("b", text)}),
       ArchiveFault::none,
       {MemberFault::crcMismatch, MemberFault::none}},
      {"LocalSizeLies",
       zip({with(deflatedMember("a", text), [](auto& m) { m.localCompressedSize = 7; })}),
       ArchiveFault::none,
       {MemberFault::headersDisagree}},
      {"DataPastTheEnd",
       zip({with(storedMember("a", text), [](auto& m) { m.compressedSize = m.statedSize = 1u << 30; })}),
       ArchiveFault::none,
       {MemberFault::runsPastEnd}},
      {"LocalHeaderPastTheEnd",
       zip({with(storedMember("a", text), [](auto& m) { m.headerOffset = 1ull << 40; })}),
       ArchiveFault::none,
       {MemberFault::noLocalHeader}},
      {"LocalHeaderNotThere",
       zip({storedMember("a", text), with(storedMember("b", text), [](auto& m) { m.headerOffset = 3; })}),
       ArchiveFault::none,
       {MemberFault::none, MemberFault::noLocalHeader}},
      {"StoredSizesDiffer",
       zip({with(storedMember("a", text), [](auto& m) { m.statedSize = 5; })}),
       ArchiveFault::none,
       {MemberFault::sizeMismatch}},
      {"InflatesPastItsSize",
       zip({with(deflatedMember("a", text), [](auto& m) { m.statedSize = 49990; })}),
       ArchiveFault::none,
       {MemberFault::sizeMismatch}},
      {"InflatesShortOfItsSize",
       zip({with(deflatedMember("a", text), [](auto& m) { m.statedSize = 50010; })}),
       ArchiveFault::none,
       {MemberFault::sizeMismatch}},
      {"DeflateCutShort",
       zip({with(deflatedMember("a", text), [](auto& m) { m.compressedSize = 100; })}),
       ArchiveFault::none,
       {MemberFault::cutShort}},
      {"NotDeflate",
       zip({with(storedMember("a", Bytes(64, 0xFF)), [](auto& m) { m.method = 8; })}),
       ArchiveFault::none,
       {MemberFault::damagedData}},
      {"Unsupported",
       zip({with(storedMember("a", text), [](auto& m) { m.method = 14; }), storedMember("b", text)}),
       ArchiveFault::none,
       {MemberFault::unsupportedMethod, MemberFault::none}},
      {"Encrypted",
       zip({with(storedMember("a", text), [](auto& m) { m.extraFlags = 1; })}),
       ArchiveFault::none,
       {MemberFault::encrypted}},
      {"SharedData",
       zip({storedMember("a", text), with(storedMember("a2", text), [](auto& m) { m.headerOffset = 0; })}),
       ArchiveFault::none,
       {MemberFault::none, MemberFault::overlaps}},
      {"OverlappingEntries", zip({outer, inner}), ArchiveFault::none, {MemberFault::none, MemberFault::overlaps}},
      {"MoreEntriesThanTheDirectoryHolds",
       [plain] { return patchedFromEnd(patchedFromEnd(plain, endEntries, 2, 60000), endEntriesOnDisk, 2, 60000); },
       ArchiveFault::damagedEndRecord,
       {}},
      {"DirectoryPastTheEnd",
       [plain] { return patchedFromEnd(plain, endDirectoryOffset, 4, 0x7FFFFFFF); },
       ArchiveFault::directoryOutside,
       {}},
      {"DirectoryLongerThanTheFile",
       [plain] { return patchedFromEnd(plain, endDirectorySize, 4, 0x7FFFFFFF); },
       ArchiveFault::damagedEndRecord,
       {}},
      {"DirectoryCutShort",
       [plain] { return patchedFromEnd(plain, endDirectorySize, 4, 100); },
       ArchiveFault::damagedDirectory,
       {}},
      {"SplitArchive", [plain] { return patchedFromEnd(plain, endDisk, 2, 1); }, ArchiveFault::spansDisks, {}},
      {"Zip64MarkedWithoutItsRecords",
       [plain] { return patchedFromEnd(plain, endDirectoryOffset, 4, 0xFFFFFFFF); },
       ArchiveFault::damagedEndRecord,
       {}},
      {"Zip64LocatorAstray",
       [text] {
         Bytes bytes = buildZip({storedMember("a", text)}, {true, ""});
         // The 20-byte locator stands just before the 22-byte end record, and its offset field is
         // 12 bytes before the locator's own end, hence 34 from the archive's end. Offset 5 falls
         // inside the first local header, where no ZIP64 end record starts.
         return patchedFromEnd(bytes, 22 + 12, 8, 5);  // the locator's record offset
       },
       ArchiveFault::damagedEndRecord,
       {}},
      {"Zip64EntriesBeyondTheFile",
       [text] {
         // Counting back from the end come 22 bytes of end record, 20 of locator and 56 of ZIP64
         // end record. The two counts sit at bytes 24 and 32 of that last one, so they start 74
         // and 66 bytes before the end.
         Bytes bytes = buildZip({storedMember("a", text)}, {true, ""});
         // The record's entries on this disk and in all: a count no file of
         // this size holds, refused before anything is allocated for it.
         bytes = patchedFromEnd(bytes, 22 + 20 + 56 - 24, 8, 1ull << 60);
         // Both counts get the same value, so the refusal cannot come from the two disagreeing.
         return patchedFromEnd(bytes, 22 + 20 + 56 - 32, 8, 1ull << 60);
       },
       ArchiveFault::damagedEndRecord,
       {}},
  };
}

// Opens each archive and reads every member in directory order, even after one has failed. The
// order matters for the overlap cases, where the first member to claim the bytes is good and the
// later one is refused.
TEST(ZipHostileTest, EachEndsWithItsReason) {
  for (const HostileCase& hostile : hostileCases()) {
    SCOPED_TRACE(hostile.name);
    const Bytes bytes = hostile.make();
    MemorySource source(bytes);
    InflateBudget budget(bytes.size());
    const ZipArchive archive(source, budget);
    EXPECT_EQ(archive.fault(), hostile.archiveFault);
    // Has to stop the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(archive.members().size(), hostile.outcomes.size());
    for (std::size_t index = 0; index < hostile.outcomes.size(); ++index) {
      const MemberContents contents = readMember(archive, index);
      EXPECT_EQ(contents.outcome, hostile.outcomes[index]) << "member " << index;
      // Holds for refused members too: in InflatesPastItsSize the stream holds 50000 bytes, but no
      // more than the stated 49990 may be handed out before the fault is reported.
      EXPECT_LE(contents.bytes.size(), archive.members()[index].uncompressedSize) << "member " << index;
    }
    EXPECT_LE(budget.spent(), budget.limit());
  }
}

// A thousand entries share one compressed stream, and each must be refused as an overlap of entry
// 0, not of a neighbouring copy and not for want of budget.
TEST(ZipHostileTest, OverlappingMemberNamesTheOneItOverlaps) {
  const Bytes kernel(1 << 20, 0);
  // The kernel has to be the first member, since both the copies' offset of 0 and the expected
  // overlapped index of 0 refer to it.
  std::vector<BuiltMember> members{deflatedMember("kernel", kernel)};
  // Entries that say what the kernel's says, pointing at its local header.
  BuiltMember copy = storedMember("copy", {});
  // The copy starts as an empty stored member, so the archive gains no second stream. From here on
  // its fields are made to match the kernel's, which leaves the shared position as the thing to be
  // refused.
  copy.method = 8;
  copy.crc = crcOf(kernel);
  copy.statedSize = kernel.size();
  copy.compressedSize = rawDeflate(kernel).size();
  copy.headerOffset = 0;
  members.insert(members.end(), 1000, copy);
  const Bytes bytes = buildZip(members);
  MemorySource source(bytes);
  // The limits are set far above the 1001 MiB that all the members would come to if each were
  // inflated, so the budget cannot be what stops the copies.
  InflateBudget budget(bytes.size(), {1000000, std::uint64_t{1} << 40});
  const ZipArchive archive(source, budget);
  for (std::size_t index = 0; index < members.size(); ++index) {
    const MemberContents contents = readMember(archive, index);
    // Asserts instead of expecting, so a break in the overlap check gives one failure and not a
    // thousand.
    ASSERT_EQ(contents.outcome, index == 0 ? MemberFault::none : MemberFault::overlaps);
    if (index > 0) {
      ASSERT_EQ(archive.members()[index].overlapped, 0u);
    }
  }
  // Exactly 1048576 bytes, the kernel's size: refusing a copy charges nothing.
  EXPECT_EQ(budget.spent(), 1u << 20) << "the shared bytes are inflated once";
}

// Three ways past a limit of 1 MiB: a size that admits it, a size that hides it, and members that
// fit singly but not together.
TEST(ZipHostileTest, BudgetStopsABomb) {
  const Bytes zeros(8 << 20, 0);
  // The second limit, 1048576 bytes, is the one that takes effect here; a million times even a
  // tiny archive is far beyond it.
  const InflateLimits limits{1000000, 1 << 20};
  // The read loop runs over outcomes, so each case needs exactly one outcome for each member.
  struct BombCase {
    const char* name;
    std::vector<BuiltMember> members;
    std::vector<MemberFault> outcomes;
  };
  // In the last case the first two members use 800000 of 1048576 bytes. The third would bring that
  // to 1200000 and is refused, yet the fourth, of 100 bytes, must still be read: a refused member
  // may not use up what is left for those after it.
  const std::vector<BombCase> cases{
      {"DeclaresMoreThanTheBudget", {deflatedMember("bomb", zeros)}, {MemberFault::budgetSpent}},
      {"DeclaresLittleInflatesMuch",
       {with(deflatedMember("bomb", zeros), [](auto& m) { m.statedSize = 1000; })},
       {MemberFault::sizeMismatch}},
      {"ManyWithinTheBudgetTogetherPastIt",
       {deflatedMember("1", Bytes(400000, 0)), deflatedMember("2", Bytes(400000, 0)),
        deflatedMember("3", Bytes(400000, 0)), deflatedMember("4", Bytes(100, 0))},
       {MemberFault::none, MemberFault::none, MemberFault::budgetSpent, MemberFault::none}},
  };
  for (const BombCase& bomb : cases) {
    SCOPED_TRACE(bomb.name);
    const Bytes bytes = buildZip(bomb.members);
    MemorySource source(bytes);
    InflateBudget budget(bytes.size(), limits);
    const ZipArchive archive(source, budget);
    // Members are read in order because each outcome depends on what the earlier ones have spent.
    for (std::size_t index = 0; index < bomb.outcomes.size(); ++index) {
      EXPECT_EQ(readMember(archive, index).outcome, bomb.outcomes[index]) << "member " << index;
    }
    EXPECT_LE(budget.spent(), budget.limit());
  }
}

// Uses the default limits, so this is the test that notices when they are loosened.
TEST(ZipHostileTest, RatioOfTheInputBoundsItsInflation) {
  // 20 MiB of zeros deflate to some 20 KiB: past 1000 times the archive.
  const Bytes bytes = buildZip({deflatedMember("bomb", Bytes(20 << 20, 0))});
  MemorySource source(bytes);
  InflateBudget budget(bytes.size());
  // Without this the refusal below would prove little. Deflate reaches about 1032 to 1 at best, so
  // a ratio of 1000 is passed only narrowly, and the archive's own headers count towards its size.
  ASSERT_LT(budget.limit(), std::uint64_t{20} << 20);
  const ZipArchive archive(source, budget);
  EXPECT_EQ(readMember(archive, 0).outcome, MemberFault::budgetSpent);
}

// Walks archives nested in archives with a stack of its own and one budget,
// as a caller does: every member's outcome, depth first, by name.
std::vector<std::pair<std::string, MemberFault>> walkNested(containers::RandomAccessSource& top,
                                                            InflateBudget& budget) {
  // One archive being walked. Its fields are destroyed in reverse order, so the archive goes
  // before the source it was built over; keep owned declared ahead of it.
  struct Level {
    std::unique_ptr<containers::RandomAccessSource> owned;
    // Held by pointer so that its address stays the same when the stack grows and moves its
    // levels; sources opened from its members were given that address.
    std::unique_ptr<ZipArchive> archive;
    std::size_t next = 0;
  };
  std::vector<std::pair<std::string, MemberFault>> outcomes;
  std::vector<Level> stack;
  // The caller owns the top source, so the first level has nothing to own.
  stack.push_back({nullptr, std::make_unique<ZipArchive>(top, budget)});
  while (!stack.empty()) {
    // This reference is good only until the stack is pushed to or popped. Both branches that do so
    // go straight back to the top of the loop without using it again.
    Level& level = stack.back();
    // An archive that was refused has no members and is popped at once, so it adds nothing beyond
    // the outcome of opening it.
    if (level.next == level.archive->members().size()) {
      stack.pop_back();
      continue;
    }
    // Advanced before any descent, so the walk resumes at the next sibling when the nested archive
    // is done.
    const std::size_t index = level.next++;
    const std::string& name = level.archive->members()[index].name;
    if (name.ends_with(".zip")) {
      containers::MemberSource nested = containers::openMemberSource(*level.archive, index);
      outcomes.emplace_back(name, nested.fault);
      // A nested archive that could not be opened has its fault recorded already and is passed
      // over.
      if (nested.source) {
        // The archive is built before its source is moved into the level. Moving the pointer
        // leaves the source object where it is, so the archive's use of it stays valid.
        auto archive = std::make_unique<ZipArchive>(*nested.source, budget);
        stack.push_back({std::move(nested.source), std::move(archive)});
      }
      continue;
    }
    outcomes.emplace_back(name, readMember(*level.archive, index).outcome);
  }
  return outcomes;
}

// One budget is charged by every level, so a bomb split over nested archives gains nothing over
// one laid out flat.
TEST(ZipHostileTest, NestedArchivesShareOneBudget) {
  // Two members of 600000 bytes make 1200000, past the 1048576 allowed, although either alone
  // would fit.
  const Bytes inner = buildZip({deflatedMember("i1", Bytes(600000, 0)), deflatedMember("i2", Bytes(600000, 0))});
  const InflateLimits limits{1000000, 1 << 20};
  {
    MemorySource source(inner);
    InflateBudget alone(inner.size(), limits);
    const auto outcomes = walkNested(source, alone);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[1].second, MemberFault::budgetSpent) << "alone, the inner archive already passes the budget";
  }
  // One copy of this archive fits with 600000 bytes, but the three copies in the outer one would
  // need 1800000.
  const Bytes small = buildZip({deflatedMember("s1", Bytes(300000, 0)), deflatedMember("s2", Bytes(300000, 0))});
  const Bytes outer = buildZip(
      {deflatedMember("small.zip", small), storedMember("again.zip", small), deflatedMember("last.zip", small)});
  MemorySource source(outer);
  InflateBudget budget(outer.size(), limits);
  // The members of small.zip bring the total past 600000 and the first of again.zip past 900000.
  // Each later one would need 300000 more, beyond 1048576, and is refused. Opening last.zip still
  // succeeds, since the small archive itself takes few bytes.
  const std::vector<std::pair<std::string, MemberFault>> expected{
      {"small.zip", MemberFault::none}, {"s1", MemberFault::none},        {"s2", MemberFault::none},
      {"again.zip", MemberFault::none}, {"s1", MemberFault::none},        {"s2", MemberFault::budgetSpent},
      {"last.zip", MemberFault::none},  {"s1", MemberFault::budgetSpent}, {"s2", MemberFault::budgetSpent},
  };
  EXPECT_EQ(walkNested(source, budget), expected);
  EXPECT_LE(budget.spent(), budget.limit());
}

// The count stays under 65535, so the plain end record can hold it without ZIP64.
TEST(ZipHostileTest, TenThousandMembers) {
  std::vector<BuiltMember> members;
  for (int index = 0; index < 10000; ++index) {
    std::string name = "m";
    name += std::to_string(index);
    // The braces make a one-byte buffer holding the index modulo 256, so member 257 holds 1.
    // Neighbours differ, which shows up a reader that is off by one entry.
    members.push_back(storedMember(name, Bytes{static_cast<std::uint8_t>(index)}));
  }
  const Bytes bytes = buildZip(members);
  MemorySource source(bytes);
  InflateBudget budget(bytes.size());
  const ZipArchive archive(source, budget);
  ASSERT_EQ(archive.members().size(), members.size());
  for (std::size_t index = 0; index < members.size(); ++index) {
    const MemberContents contents = readMember(archive, index);
    ASSERT_EQ(contents.outcome, MemberFault::none);
    ASSERT_EQ(contents.bytes, members[index].bytes);
  }
}

// Cut at every length: the directory is gone and the archive refused, or
// (with the directory kept and the members' data cut) each member read whole
// or refused, never read past the bytes there are.
TEST(ZipHostileTest, CutAtEveryLength) {
  const std::vector<BuiltMember> members{
      storedMember("a", sampleBytes(300, 6)), deflatedMember("b", sampleBytes(700, 7)),
      with(deflatedMember("c", sampleBytes(200, 8)), [](auto& m) { m.dataDescriptor = true; })};
  const Bytes whole = buildZip(members);
  // Rebuilds the local records apart from the directory, so that the loop can cut the data and
  // still attach a complete directory.
  std::vector<std::uint64_t> offsets;
  Bytes data;
  for (const BuiltMember& member : members) {
    // Taken before the record is appended, so it is where that member's local header starts.
    offsets.push_back(data.size());
    const Bytes record = localRecord(member);
    data.insert(data.end(), record.begin(), record.end());
  }
  // The full length is left out, so each cut loses at least the last byte of the end record and
  // has to be refused.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    MemorySource cutSource(cut);
    InflateBudget cutBudget(cut.size());
    EXPECT_NE(ZipArchive(cutSource, cutBudget).fault(), ArchiveFault::none);
    // Past this point only the directory is cut and the data is whole, so there is nothing more to
    // try. A length equal to the data's size still goes through, as the uncut case.
    if (length > data.size()) continue;
    Bytes kept(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
    // The entries keep the offsets of the uncut archive, so those of members beyond the cut point
    // into the directory or past the end.
    const Bytes directory = directoryRecords(members, offsets, data.size(), {});
    kept.insert(kept.end(), directory.begin(), directory.end());
    // The directory stands where it says only when nothing was cut.
    const Bytes moved = patchedFromEnd(kept, endDirectoryOffset, 4, length);
    MemorySource source(moved);
    InflateBudget budget(moved.size());
    const ZipArchive archive(source, budget);
    ASSERT_EQ(archive.fault(), ArchiveFault::none);
    for (std::size_t index = 0; index < members.size(); ++index) {
      const MemberContents contents = readMember(archive, index);
      // Which fault a cut member gets depends on where the cut falls, so only a member reported as
      // good has its bytes compared.
      if (contents.outcome == MemberFault::none) {
        EXPECT_EQ(contents.bytes, members[index].bytes);
      }
    }
  }
}

// Every byte of a small archive changed in turn: each member is whole and
// right, or refused with a reason.
TEST(ZipHostileTest, EveryByteCorrupted) {
  const std::vector<BuiltMember> members{
      storedMember("a", sampleBytes(40, 6)), deflatedMember("b", sampleBytes(90, 7)),
      with(deflatedMember("c", sampleBytes(30, 8)), [](auto& m) { m.zip64 = true; })};
  const Bytes whole = buildZip(members, {true, ""});
  std::size_t wholeMembers = 0;
  for (std::size_t at = 0; at < whole.size(); ++at) {
    // Values below 0x100 replace the byte; the others are XORed in by their low eight bits, so
    // 0x101 flips the lowest bit and 0x180 the highest.
    for (const int change : {0x00, 0xFF, 0x100, 0x101, 0x102, 0x104, 0x108, 0x110, 0x120, 0x140, 0x180}) {
      Bytes bytes = whole;
      bytes[at] =
          change < 0x100 ? static_cast<std::uint8_t>(change) : static_cast<std::uint8_t>(bytes[at] ^ (change & 0xFF));
      // A replacement can equal the byte already there, and XOR with zero changes nothing. Such an
      // untouched archive would count as whole and let the last check pass for no reason.
      if (bytes == whole) continue;
      MemorySource source(bytes);
      InflateBudget budget(bytes.size());
      const ZipArchive archive(source, budget);
      // Goes by the archive's own count, since a change may get the archive refused and leave no
      // members.
      for (std::size_t index = 0; index < archive.members().size(); ++index) {
        const MemberContents contents = readMember(archive, index);
        if (contents.outcome != MemberFault::none) continue;
        ++wholeMembers;
        // A changed name is still the same member's: names are not checked.
        EXPECT_EQ(contents.bytes, members[index].bytes) << "byte " << at << " changed by " << change;
      }
    }
  }
  // Guards the loop itself: if every change led to a refusal, no bytes would ever have been
  // compared.
  EXPECT_GT(wholeMembers, 0u) << "a change in a comment-free archive's unchecked fields leaves members whole";
}

}  // namespace
}  // namespace kestrio::testing
