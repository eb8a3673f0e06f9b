// Archives that are whole: every member's name, sizes and bytes as written,
// in pieces of any size, whatever layout the writer chose.
#include "containers/ZipArchive.h"

#include <gtest/gtest.h>

#include "tests/containers/MemberContents.h"

namespace kestrio::testing {
namespace {

using containers::ArchiveFault;
using containers::InflateBudget;
using containers::MemberFault;
using containers::MemorySource;
using containers::ZipArchive;

struct LayoutCase {
  const char* name;
  std::vector<BuiltMember> members;
  ArchiveLayout layout;
};

// Each case pairs the members to write with the layout of the end records, and the members also
// serve as the expected result.
std::vector<LayoutCase> layoutCases() {
  const Bytes text = sampleBytes(100000, 1);
  // These changes are applied through with(), which alters a copy of the member and returns it.
  const auto descriptor = [](BuiltMember& m) { m.dataDescriptor = true; };
  const auto zip64 = [](BuiltMember& m) { m.zip64 = true; };
  const ArchiveLayout zip64Records{true, ""};
  // A comment of 65535 bytes is the longest its 16-bit length allows and puts the end record as
  // far from the file's end as it can be. The comment with PK\x05\x06 in it offers a search from
  // the back a false signature before the real one. Zip64EndRecordsOnly marks the end record's
  // fields while the member's own stay plain.
  return {
      {"Stored", {storedMember("a.txt", text), storedMember("empty", {})}, {}},
      {"Deflated", {deflatedMember("a.txt", text), deflatedMember("b", {1})}, {}},
      {"EmptyDeflated", {deflatedMember("empty", {})}, {}},
      {"DataDescriptors",
       {with(deflatedMember("d1", text), descriptor), with(storedMember("d2", sampleBytes(999, 2)), descriptor)},
       {}},
      {"Zip64Everywhere",
       {with(deflatedMember("z1", text), zip64), with(storedMember("z2", {7, 8}), zip64)},
       zip64Records},
      {"Zip64EndRecordsOnly", {deflatedMember("plain", text)}, zip64Records},
      {"Comment", {storedMember("c", text)}, {false, std::string(65535, 'P')}},
      {"CommentHoldingAnEndSignature", {storedMember("c", text)}, {false, "PK\x05\x06 not the end"}},
      {"NoMembers", {}, {}},
  };
}

TEST(ZipArchiveTest, ReadsEveryLayoutWhole) {
  for (const LayoutCase& layoutCase : layoutCases()) {
    SCOPED_TRACE(layoutCase.name);
    const Bytes archiveBytes = buildZip(layoutCase.members, layoutCase.layout);
    MemorySource source(archiveBytes);
    InflateBudget budget(archiveBytes.size());
    const ZipArchive archive(source, budget);
    ASSERT_EQ(archive.fault(), ArchiveFault::none);
    // This has to stop the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(archive.members().size(), layoutCase.members.size());
    for (std::size_t index = 0; index < layoutCase.members.size(); ++index) {
      const BuiltMember& built = layoutCase.members[index];
      const containers::ZipMember& member = archive.members()[index];
      EXPECT_EQ(member.name, built.name);
      // 8 is ZIP's number for deflate and 0 the one for stored.
      EXPECT_EQ(member.method, built.deflated ? 8 : 0);
      EXPECT_EQ(member.uncompressedSize, built.bytes.size());
      EXPECT_EQ(member.fault, MemberFault::none);
      // One byte at a time, then an odd size that does not line up with power-of-two buffers, then
      // more than the longest member holds. Each reading starts a new reader.
      for (const std::size_t piece : {std::size_t{1}, std::size_t{4093}, std::size_t{1} << 20}) {
        const MemberContents contents = readMember(archive, index, piece);
        EXPECT_EQ(contents.outcome, MemberFault::none) << built.name << " in pieces of " << piece;
        EXPECT_TRUE(contents.bytes == built.bytes) << built.name << " in pieces of " << piece;
      }
    }
  }
}

TEST(ZipArchiveTest, NamesAreTheArchivesBytes) {
  // The length is given because a plain C string would end at the NUL before z. The literal has 18
  // characters, so the nineteenth byte is its own terminator and the name ends in a NUL too.
  // Control characters and UTF-8 bytes must come back unchanged as well.
  const std::string name = std::string("\x1b]0;title\x07/caf\xc3\xa9\0z", 19);
  const Bytes archiveBytes = buildZip({storedMember(name, {1, 2, 3})});
  MemorySource source(archiveBytes);
  InflateBudget budget(archiveBytes.size());
  const ZipArchive archive(source, budget);
  ASSERT_EQ(archive.members().size(), 1u);
  EXPECT_EQ(archive.members()[0].name, name);
}

TEST(ZipArchiveTest, InflatedBytesAreChargedToTheBudget) {
  const Bytes text = sampleBytes(300000, 3);
  const Bytes archiveBytes = buildZip({storedMember("s", text), deflatedMember("d", text)});
  MemorySource source(archiveBytes);
  InflateBudget budget(archiveBytes.size());
  const ZipArchive archive(source, budget);
  // The stored member is read first, while the budget is still untouched; after the deflated one a
  // count of 0 could no longer be seen.
  readMember(archive, 0);
  EXPECT_EQ(budget.spent(), 0u) << "stored bytes inflate nothing";
  readMember(archive, 1);
  // The charge is the inflated size, 300000 bytes, not the smaller size in the archive.
  EXPECT_EQ(budget.spent(), text.size());
}

TEST(ZipArchiveTest, BudgetIsTheSmallerOfRatioAndCeiling) {
  // 1000 bytes at a ratio of 1000 allow 1000000, below the ceiling of 1 << 30. In the next line
  // the product exceeds the ceiling, so the ceiling of 1 << 20 holds.
  EXPECT_EQ(InflateBudget(1000, {.ratio = 1000, .maxBytes = 1 << 30}).limit(), 1000u * 1000u);
  EXPECT_EQ(InflateBudget(1 << 30, {.ratio = 1000, .maxBytes = 1 << 20}).limit(), 1u << 20);
  EXPECT_EQ(InflateBudget(UINT64_MAX, {.ratio = 1000, .maxBytes = 5}).limit(), 5u) << "the ratio's product wraps";
  // A ratio of 0 allows nothing, whatever the ceiling.
  EXPECT_EQ(InflateBudget(7, {.ratio = 0, .maxBytes = 5}).limit(), 0u);
}

}  // namespace
}  // namespace kestrio::testing
