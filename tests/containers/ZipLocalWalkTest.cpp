// Archives without their directory, walked through their local headers:
// each member's bytes as written, the one the end cuts as far as it goes,
// and the walk stopped where a member's end cannot be known.
#include <gtest/gtest.h>

#include <algorithm>

#include "containers/Inflater.h"
#include "containers/ZipArchive.h"
#include "tests/containers/MemberContents.h"

namespace kestrio::testing {
namespace {

using containers::ArchiveFault;
using containers::InflateBudget;
using containers::InflateLimits;
using containers::MemberFault;
using containers::MemorySource;
using containers::WalkEnd;
using containers::ZipArchive;

// Gives the position of the first match, or the buffer's size when there is none; callers use the
// latter as "not found".
std::size_t find(const Bytes& bytes, std::initializer_list<std::uint8_t> pattern) {
  return static_cast<std::size_t>(std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end()) -
                                  bytes.begin());
}

// The archive up to its central directory, as a download cut there leaves it.
Bytes withoutDirectory(const Bytes& archive) {
  // Cuts at the first central directory signature, so the members' data must not happen to contain
  // those four bytes. Without a match the whole archive is returned.
  return Bytes(archive.begin(), archive.begin() + find(archive, {'P', 'K', 1, 2}));
}

// What the walk must make of one member. Empty bytes mean that only the outcome is checked, as for
// damaged data, where the amount delivered before the fault is left open.
struct WalkedMember {
  std::string name;
  Bytes bytes;  // as read; a cut member's are the start of what was written
  MemberFault outcome = MemberFault::none;
  bool startOnly = false;  // what is read is some start of `bytes`
};

// The defaults describe the common case, a walk that reaches the end of the input under the usual
// limits. The end is compared only if some member is expected.
struct WalkCase {
  const char* name;
  Bytes input;
  std::vector<WalkedMember> members;  // none: the walk found nothing readable
  WalkEnd end = WalkEnd::endOfInput;
  InflateLimits limits = {};
};

// Each input lacks a usable end record, so the reader has to rely on local headers. The cases
// differ in how a member's end can be found: from sizes in its header, by inflating to the end of
// the stream, or not at all.
std::vector<WalkCase> walkCases() {
  const Bytes text = sampleBytes(100000, 1);
  const Bytes other = sampleBytes(3000, 2);
  const auto descriptor = [](BuiltMember& m) { m.dataDescriptor = true; };
  const auto zip64 = [](BuiltMember& m) { m.zip64 = true; };
  // Kept with its directory; the cases below either spoil its end record or cut it within the
  // first member.
  const Bytes plain = buildZip({storedMember("a", text), deflatedMember("b", other)});
  const Bytes described = withoutDirectory(
      buildZip({with(deflatedMember("a", text), descriptor), with(deflatedMember("b", other), descriptor)}));

  Bytes unsigned_ = described;  // descriptors without their optional signature
  // Removes signatures one by one until find returns the buffer's size. Each pass shortens the
  // buffer by four bytes, so the loop ends.
  for (std::size_t at; (at = find(unsigned_, {'P', 'K', 7, 8})) < unsigned_.size();) {
    // Only the four signature bytes go; the CRC and the sizes after them stay, and the walk must
    // recognise the descriptor by these.
    unsigned_.erase(unsigned_.begin() + static_cast<std::ptrdiff_t>(at),
                    unsigned_.begin() + static_cast<std::ptrdiff_t>(at) + 4);
  }
  // The middle member gives its sizes only after its data, so the walk can reach c only by
  // inflating b to the end of its stream.
  const Bytes large = withoutDirectory(
      buildZip({storedMember("a", other), with(deflatedMember("b", text), descriptor), storedMember("c", other)}));
  Bytes damaged = large;
  // Skips the first member's header, one-letter name and 3000 bytes, then the second's header and
  // name, to byte 3062, the first of the deflate stream. In 0xFF the two type bits after the
  // final-block bit are both set, the type that deflate reserves.
  damaged[30 + 1 + other.size() + 30 + 1] = 0xFF;  // a block of the reserved type
  // Stored data does not mark its own end, and here its length comes only in the descriptor behind
  // it. The walk must therefore stop before b and leave c unlisted, even though c is intact.
  const Bytes endless = withoutDirectory(
      buildZip({storedMember("a", other), with(storedMember("b", text), descriptor), storedMember("c", other)}));
  Bytes noEndRecord = plain;
  // Spoils the last byte of the end record's signature. The directory stays in place, and reaching
  // it is what ends the walk.
  noEndRecord[find(noEndRecord, {'P', 'K', 5, 6}) + 3] = 0;
  // A local header signature with every later field zero: no name, no sizes. The walk must not
  // list it as an empty member.
  const Bytes zeros = [] {
    Bytes bytes{'P', 'K', 3, 4};
    bytes.resize(200, 0);
    return bytes;
  }();
  // Keeps the 30-byte header, the one-letter name and 5000 of the 100000 data bytes, so exactly
  // those 5000 are expected back.
  const Bytes cutStored = Bytes(plain.begin(), plain.begin() + 30 + 1 + 5000);

  return {
      {"DescriptorsWithSignatures", described, {{"a", text}, {"b", other}}},
      {"DescriptorsWithoutSignatures", unsigned_, {{"a", text}, {"b", other}}},
      {"Zip64SizesInTheLocalExtraField",
       withoutDirectory(buildZip({with(deflatedMember("a", text), zip64), with(storedMember("b", other), zip64)})),
       {{"a", text}, {"b", other}}},
      {"StoredCutInItsData", cutStored, {{"a", Bytes(text.begin(), text.begin() + 5000), MemberFault::cutOff}}},
      {"DeflatedCutInItsData",
       Bytes(described.begin(), described.begin() + 30 + 1 + 2000),
       {{"a", text, MemberFault::cutOff, true}}},
      {"DirectoryWithoutItsEndRecord", noEndRecord, {{"a", text}, {"b", other}}, WalkEnd::centralDirectory},
      {"StoredMemberWithADescriptor", endless, {{"a", other}}, WalkEnd::unknownEnd},
      {"DeflateStreamDamaged", damaged, {{"a", other}, {"b", {}, MemberFault::damagedData}}, WalkEnd::unreadableMember},
      {"DeflateStreamPastTheBudget",
       large,
       {{"a", other}, {"b", {}, MemberFault::budgetSpent}},
       WalkEnd::unreadableMember,
       {1000, 50000}},
      {"ZerosAfterASignature", zeros, {}},
  };
}

TEST(ZipLocalWalkTest, FindsTheMembersBeforeTheCut) {
  for (const WalkCase& walk : walkCases()) {
    SCOPED_TRACE(walk.name);
    MemorySource source(walk.input);
    InflateBudget budget(walk.input.size(), walk.limits);
    const ZipArchive archive(source, budget, containers::WhenDamaged::walkLocalHeaders);
    // Walking recovers members but does not clear the fault, so a caller can still tell that the
    // archive was damaged.
    EXPECT_NE(archive.fault(), ArchiveFault::none);
    EXPECT_EQ(archive.walked(), !walk.members.empty());
    ASSERT_EQ(archive.members().size(), walk.members.size());
    // When nothing was found there was no successful walk, and where it stopped is not compared.
    if (archive.walked()) {
      EXPECT_EQ(archive.walkStop().end, walk.end);
    }
    for (std::size_t index = 0; index < walk.members.size(); ++index) {
      const WalkedMember& expected = walk.members[index];
      EXPECT_EQ(archive.members()[index].name, expected.name);
      // Pieces of 777 bytes do not divide the member sizes evenly, so the last read of a whole
      // member is a short one: 3000 bytes are three pieces and 669 more.
      const MemberContents contents = readMember(archive, index, 777);
      EXPECT_EQ(contents.outcome, expected.outcome) << expected.name;
      if (expected.startOnly) {
        // How much 2000 compressed bytes inflate to depends on the compressor, so the check asks
        // only for a start that is neither empty nor complete.
        EXPECT_TRUE(!contents.bytes.empty() && contents.bytes.size() < expected.bytes.size() &&
                    std::equal(contents.bytes.begin(), contents.bytes.end(), expected.bytes.begin()))
            << expected.name;
      } else if (!expected.bytes.empty()) {
        EXPECT_EQ(contents.bytes, expected.bytes) << expected.name;
      }
    }
    EXPECT_LE(budget.spent(), budget.limit());
  }
}

// Wherever the cut falls and whatever pieces it is read in, a cut deflated
// member gives every byte that its stream's start inflates to.
TEST(ZipLocalWalkTest, ACutMemberGivesAllItsStartHolds) {
  const Bytes text = sampleBytes(20000, 4);
  const Bytes whole = withoutDirectory(buildZip({deflatedMember("a", text)}));
  const std::size_t dataOffset = 30 + 1;
  // Begins with a single byte of compressed data and stays below the full size, so the stream is
  // cut in every round.
  for (std::size_t keep = dataOffset + 1; keep < whole.size(); keep += 97) {
    const Bytes input(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
    // The yardstick: the same cut stream inflated in one go, apart from the archive reader. It
    // must give what it could decode and not fail because the stream has no end.
    const auto expected =
        containers::inflateWhole(std::span(input).subspan(dataOffset), containers::Wrapping::none, text.size());
    ASSERT_TRUE(expected.has_value());
    if (expected->bytes.empty()) continue;  // too little for a member
    for (const std::size_t piece : {std::size_t{1}, std::size_t{258}, std::size_t{4096}}) {
      // Source, budget and archive are made anew for each piece size, so no reading starts with
      // what another has spent.
      MemorySource source(input);
      InflateBudget budget(input.size());
      const ZipArchive archive(source, budget, containers::WhenDamaged::walkLocalHeaders);
      ASSERT_TRUE(archive.walked()) << keep;
      const MemberContents contents = readMember(archive, 0, piece);
      EXPECT_EQ(contents.outcome, MemberFault::cutOff) << keep;
      // Compared as a plain truth value, so a failure prints the two sizes and the cut and not
      // thousands of bytes.
      ASSERT_TRUE(contents.bytes == expected->bytes) << contents.bytes.size() << " of " << expected->bytes.size()
                                                     << " bytes, cut at " << keep << ", read in pieces of " << piece;
    }
  }
}

// Without the walk asked for, a damaged archive has no members, as ever.
TEST(ZipLocalWalkTest, OnlyWhenAskedFor) {
  // The member itself is intact and the walk could find it, so the empty list below comes from not
  // asking for the walk.
  Bytes archive = withoutDirectory(buildZip({storedMember("a", sampleBytes(100, 3))}));
  MemorySource source(archive);
  InflateBudget budget(archive.size());
  const ZipArchive refused(source, budget);
  EXPECT_EQ(refused.fault(), ArchiveFault::notAnArchive);
  EXPECT_FALSE(refused.walked());
  EXPECT_TRUE(refused.members().empty());
}

}  // namespace
}  // namespace kestrio::testing
