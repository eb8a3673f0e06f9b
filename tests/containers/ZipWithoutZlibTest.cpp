// The ZIP reader as a build without zlib has it: stored members read and
// checked, each deflated one refused as unsupported in the build, none
// taken for damaged. Linked against the readers with the inflater left out.
#include <gtest/gtest.h>

#include "containers/Crc32.h"
#include "containers/Inflater.h"
#include "tests/containers/MemberContents.h"

namespace kestrio::testing {
namespace {

using containers::MemberFault;

TEST(ZipWithoutZlib, ReadsStoredMembersAndRefusesDeflatedOnes) {
  ASSERT_FALSE(containers::Inflater::built());
  const Bytes text = sampleBytes(70000, 3);
  const Bytes archiveBytes = buildZip({storedMember("a.jpg", text), deflatedMember("b.xml", text),
                                       with(storedMember("c.jpg", text), [](BuiltMember& m) { m.crc = 1; })});
  containers::MemorySource source(archiveBytes);
  containers::InflateBudget budget(archiveBytes.size());
  const containers::ZipArchive archive(source, budget);
  ASSERT_EQ(archive.fault(), containers::ArchiveFault::none);
  const MemberContents stored = readMember(archive, 0);
  EXPECT_EQ(stored.outcome, MemberFault::none);
  EXPECT_EQ(stored.bytes, text);
  const MemberContents deflated = readMember(archive, 1);
  EXPECT_EQ(deflated.outcome, MemberFault::inflateNotBuilt);
  EXPECT_TRUE(deflated.bytes.empty());
  EXPECT_STREQ(describe(deflated.outcome), "deflated, which is unsupported in this build (it needs zlib)");
  EXPECT_EQ(readMember(archive, 2).outcome, MemberFault::crcMismatch);
  EXPECT_EQ(budget.spent(), 0u);
  // Nor is anything else inflated, a metafile or an EMZ.
  EXPECT_FALSE(containers::inflateWhole(rawDeflate(text), containers::Wrapping::none, text.size()));
}

// Our CRC-32 against zlib's, over every length around its eight-byte steps.
TEST(ZipWithoutZlib, CrcIsZipsOwn) {
  const Bytes bytes = sampleBytes(100, 9);
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    const std::span<const std::uint8_t> part = std::span(bytes).first(length);
    EXPECT_EQ(containers::crc32Of(0, part), crcOf(part)) << length;
  }
  // Continued over two pieces as over one.
  EXPECT_EQ(containers::crc32Of(containers::crc32Of(0, std::span(bytes).first(37)), std::span(bytes).subspan(37)),
            crcOf(bytes));
}

}  // namespace
}  // namespace kestrio::testing
