// The compound-file reader on files made in the test: streams read back
// through their chains in any sector order, and hostile files (loops, sectors
// past the end, shared sectors, deep and wide trees, cut files) each end with
// their reason and never a read outside the file.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "containers/CompoundFile.h"
#include "tests/containers/CompoundFileBuilder.h"

namespace kestrio::testing {
namespace {

using containers::CompoundFault;
using containers::CompoundFile;
using containers::MemorySource;

// The at * 7 term alone repeats every 256 bytes, so all 512-byte sectors of a stream would look
// alike. Adding at >> 9 raises each sector by one: with seed 1, byte 0 is 1 and byte 512 is 2, so
// sectors read in the wrong order fail the comparison.
Bytes patterned(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t at = 0; at < size; ++at) bytes[at] = static_cast<std::uint8_t>(at * 7 + seed + (at >> 9));
  return bytes;
}

// A stream's bytes, read in pieces of `piece` bytes.
Bytes readStream(const CompoundFile& file, std::size_t index, std::size_t piece = 1000) {
  // A stream that does not open comes back as empty bytes, which differ from the non-empty
  // patterns the tests expect.
  const std::unique_ptr<containers::RandomAccessSource> stream = file.openStream(index);
  if (!stream) return {};
  Bytes bytes;
  Bytes buffer(piece);
  for (std::uint64_t offset = 0;;) {
    // A short read is not the end: the offset advances by what arrived, and only a count of 0
    // stops the loop.
    const std::size_t got = stream->readAt(offset, buffer);
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    offset += got;
  }
  return bytes;
}

// Patches a finished file in place, lowest byte first; the file must already hold the four bytes
// from at.
void putLittle32(Bytes& file, std::size_t at, std::uint32_t value) {
  for (int index = 0; index < 4; ++index) file[at + index] = static_cast<std::uint8_t>(value >> (8 * index));
}

// The top byte is widened before its shift, so that a value such as 0xFFFFFFFE does not run into
// the sign bit of int.
std::uint32_t little32(const Bytes& file, std::size_t at) {
  return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | static_cast<std::uint32_t>(file[at + 3]) << 24;
}

// The builder's files have their FAT in sector 0 and their directory after it.
std::size_t fatSlot(std::uint32_t sector) { return 512 + 4 * std::size_t{sector}; }
// The header at offset 48 names the directory's first sector. The header itself fills the first
// 512 bytes, so sector n begins at 512 * (n + 1): with the directory in sector 1, entry 2 is at
// 1024 + 256 = 1280. A sector holds four entries, so an entry above 3 is found only if the
// directory's sectors stand in a row.
std::size_t entryAt(const Bytes& file, std::uint32_t entry) {
  return 512 * (std::size_t{little32(file, 48)} + 1) + 128 * std::size_t{entry};
}
// Offset 116 of an entry holds the start of its chain: a 512-byte sector for large streams, a
// 64-byte mini sector for those below the cutoff.
std::uint32_t firstSector(const Bytes& file, std::uint32_t entry) { return little32(file, entryAt(file, entry) + 116); }

// Both sizes are above the 4096-byte cutoff, so these streams use ordinary sectors and the FAT:
// 5000 bytes take 10 sectors and 9000 take 18. The patches below count on those lengths.
const Bytes kFirst = patterned(5000, 1);
const Bytes kSecond = patterned(9000, 2);

// Root, then "A" and "B" side by side.
Bytes twoStreams(SectorOrder order = SectorOrder::forwards) {
  return compoundFile(std::vector<CompoundStream>{{"A", kFirst}, {"B", kSecond}}, order);
}

TEST(CompoundFileTest, ReadsEachStreamThroughItsChainInAnySectorOrder) {
  for (const SectorOrder order : {SectorOrder::forwards, SectorOrder::backwards, SectorOrder::interleaved}) {
    const Bytes bytes = twoStreams(order);
    MemorySource source(bytes);
    const CompoundFile file(source);
    ASSERT_EQ(file.fault(), CompoundFault::none);
    ASSERT_EQ(file.streams().size(), 2u);
    EXPECT_EQ(file.streams()[0].path, "A");
    EXPECT_EQ(file.streams()[1].path, "B");
    // The sizes fall just below, on and just above a sector's edge, and the last one asks for more
    // than either stream holds.
    for (const std::size_t piece : {1, 511, 512, 513, 100000}) {
      EXPECT_EQ(readStream(file, 0, piece), kFirst) << piece;
      EXPECT_EQ(readStream(file, 1, piece), kSecond) << piece;
    }
  }
}

TEST(CompoundFileTest, NamesStreamsByTheirStoragesAndOpensACompoundFileInsideAStream) {
  const Bytes inner = twoStreams(SectorOrder::interleaved);
  // Links are positions in this list: the root's child is entry 1, ObjectPool, whose right sibling
  // is 3, Pictures, and whose child is 2, Ole10Native. Moving an entry means renumbering the
  // links.
  const Bytes outer = compoundFile(std::vector<DirectoryEntry>{{"Root Entry", true, {}, kNoEntry, kNoEntry, 1},
                                                               {"ObjectPool", true, {}, kNoEntry, 3, 2},
                                                               {"Ole10Native", false, inner},
                                                               {"Pictures", false, kFirst}},
                                   SectorOrder::backwards);
  MemorySource source(outer);
  const CompoundFile file(source);
  ASSERT_EQ(file.fault(), CompoundFault::none);
  ASSERT_EQ(file.streams().size(), 2u);
  // In the directory's order of names: shorter ones first.
  EXPECT_EQ(file.streams()[0].path, "Pictures");
  EXPECT_EQ(file.streams()[1].path, "ObjectPool/Ole10Native");
  const std::unique_ptr<containers::RandomAccessSource> stream = file.openStream(1);
  ASSERT_NE(stream, nullptr);
  // The inner file is read through the outer one's chain, so each read here follows two chains:
  // backwards outside, interleaved inside.
  const CompoundFile nested(*stream);
  ASSERT_EQ(nested.fault(), CompoundFault::none);
  EXPECT_EQ(readStream(nested, 1), kSecond);
}

// Streams below the cutoff live in 64-byte sectors inside the root's
// stream, chained by the mini FAT.
TEST(CompoundFileTest, ReadsSmallStreamsFromTheMiniStream) {
  // 200 bytes take four mini sectors with the last one partly filled, 1 byte takes a single one,
  // and 4095 is the largest size still below the cutoff. Stream A stays in ordinary sectors, so
  // both kinds are read from one file.
  const Bytes small = patterned(200, 4);
  const Bytes tiny = patterned(1, 5);
  const Bytes bytes =
      compoundFile(std::vector<CompoundStream>{{"A", kFirst}, {"B", small}, {"C", tiny}, {"D", patterned(4095, 6)}},
                   SectorOrder::interleaved);
  MemorySource source(bytes);
  const CompoundFile file(source);
  ASSERT_EQ(file.fault(), CompoundFault::none);
  ASSERT_EQ(file.streams().size(), 4u);
  // The same edge sizes as for ordinary sectors, here around the 64 bytes of a mini sector.
  for (const std::size_t piece : {1, 63, 64, 65, 5000}) {
    EXPECT_EQ(readStream(file, 0, piece), kFirst);
    EXPECT_EQ(readStream(file, 1, piece), small);
    EXPECT_EQ(readStream(file, 2, piece), tiny);
    EXPECT_EQ(readStream(file, 3, piece), patterned(4095, 6));
  }
}

// One damaged file and the faults expected of it. The stream faults stand in the order of
// streams(), one for each, so an empty list also demands that a file with a fault lists no
// streams.
struct HostileCase {
  const char* name;
  std::function<Bytes()> make;
  CompoundFault fileFault;
  std::vector<CompoundFault> streamFaults;  // with the file's fault none
};

// Builds a directory whose entries 1 to count each link to the next, through child for nested
// storages or through right for sibling streams. A count of 3 gives the root, "1", "2", "3" and
// Pictures at index 4; as storages the path is "1/2/3/Pictures". The numbered streams are empty.
std::vector<DirectoryEntry> chainOf(std::size_t count, bool storages, const Bytes& last) {
  std::vector<DirectoryEntry> directory = {{"Root Entry", true, {}, kNoEntry, kNoEntry, 1}};
  for (std::uint32_t index = 1; index <= count; ++index) {
    DirectoryEntry entry;
    entry.name = std::to_string(index);
    entry.storage = storages;
    (storages ? entry.child : entry.right) = index + 1;
    directory.push_back(std::move(entry));
  }
  // This entry must come directly after the loop, as index count + 1 is where the last link
  // points.
  directory.push_back({"Pictures", false, last});
  return directory;
}

// Most cases take a well-formed file and patch one or two fields. The patches count sectors from a
// stream's first one, which works because forwards order puts a chain's sectors in a row.
const std::vector<HostileCase> kHostileCases = {
    {"ChainThatLoops",
     [] {
       Bytes file = twoStreams();
       const std::uint32_t first = firstSector(file, 1);
       // The sixth sector of A points back to its third, so the chain runs 0 to 5 and then 2 to 5
       // again without reaching an end. B's chain is untouched and must still read.
       putLittle32(file, fatSlot(first + 5), first + 2);
       return file;
     },
     CompoundFault::none,
     {CompoundFault::chainLoops, CompoundFault::none}},
    {"ChainIntoItsOwnSector",
     [] {
       Bytes file = twoStreams();
       const std::uint32_t first = firstSector(file, 2);
       // The shortest possible loop: the first sector names itself as the next.
       putLittle32(file, fatSlot(first), first);
       return file;
     },
     CompoundFault::none,
     {CompoundFault::none, CompoundFault::chainLoops}},
    {"MiniChainThatLoops",
     [] {
       Bytes file = compoundFile(std::vector<CompoundStream>{{"A", patterned(300, 1)}, {"B", patterned(300, 2)}},
                                 SectorOrder::forwards);
       // Offset 60 of the header names the first mini FAT sector, whose slots are four bytes each
       // like those of the FAT.
       const std::size_t miniFat = 512 * (std::size_t{little32(file, 60)} + 1);
       const std::uint32_t first = firstSector(file, 2);
       // B's 300 bytes fill five mini sectors; the fourth now leads back to the second.
       putLittle32(file, miniFat + 4 * (first + 3), first + 1);
       return file;
     },
     CompoundFault::none,
     {CompoundFault::none, CompoundFault::chainLoops}},
    {"SectorPastTheEnd",
     [] {
       Bytes file = twoStreams();
       // An ordinary sector number, not one of the reserved marks near 0xFFFFFFFF, but its place
       // would be 8 GiB into the file.
       putLittle32(file, fatSlot(firstSector(file, 1) + 3), 0x00FFFFFF);
       return file;
     },
     CompoundFault::none,
     {CompoundFault::chainLeavesFile, CompoundFault::none}},
    {"ChainEndsEarly",
     [] {
       Bytes file = twoStreams();
       // 0xFFFFFFFE ends a chain. B now has four sectors, 2048 bytes, for a stated size of 9000.
       putLittle32(file, fatSlot(firstSector(file, 2) + 3), 0xFFFFFFFE);
       return file;
     },
     CompoundFault::none,
     {CompoundFault::none, CompoundFault::chainShort}},
    {"SizeLargerThanTheFile",
     [] {
       Bytes file = twoStreams();
       // Offset 120 of an entry holds the stream's size. A's ten sectors cannot cover nearly 2
       // GiB, although the chain itself is intact.
       putLittle32(file, entryAt(file, 1) + 120, 0x7FFFFFFF);
       return file;
     },
     CompoundFault::none,
     {CompoundFault::chainShort, CompoundFault::none}},
    {"TwoStreamsOnOneChain",
     [] {
       Bytes file = twoStreams();
       putLittle32(file, entryAt(file, 2) + 116, firstSector(file, 1));
       // B takes A's size as well, so that its length fits the chain and sharing is the only fault
       // left. The stream listed first keeps the sectors.
       putLittle32(file, entryAt(file, 2) + 120, static_cast<std::uint32_t>(kFirst.size()));
       return file;
     },
     CompoundFault::none,
     {CompoundFault::none, CompoundFault::chainShared}},
    {"DirectoryChainThatLoops",
     [] {
       Bytes file = twoStreams();
       // The directory's first sector names itself as its next one.
       putLittle32(file, fatSlot(little32(file, 48)), little32(file, 48));
       return file;
     },
     CompoundFault::damagedDirectory,
     {}},
    {"DirectoryPastTheEnd",
     [] {
       Bytes file = twoStreams();
       putLittle32(file, 48, 0x00FFFFFF);
       return file;
     },
     CompoundFault::damagedDirectory,
     {}},
    {"RootThatIsNoRoot",
     [] {
       Bytes file = twoStreams();
       // Offset 66 is the entry's type: 2 marks a stream, while the first entry has to be the
       // root, type 5.
       file[entryAt(file, 0) + 66] = 2;
       return file;
     },
     CompoundFault::damagedDirectory,
     {}},
    {"FatSectorsMoreThanTheFileHas",
     [] {
       Bytes file = twoStreams();
       // Offset 44 counts the FAT sectors; 1000 of them are far more than this small file has
       // sectors at all.
       putLittle32(file, 44, 1000);
       return file;
     },
     CompoundFault::damagedFat,
     {}},
    {"SectorSizeOfNoVersion",
     [] {
       Bytes file = twoStreams();
       // Offset 30 holds the sector size as a power of two. Version 3 has 9, for 512 bytes, and
       // version 4 has 12; 16 would mean 65536.
       file[30] = 16;
       return file;
     },
     CompoundFault::damagedHeader,
     {}},
    {"NoSignature", [] { return patterned(4096, 3); }, CompoundFault::notCompoundFile, {}},
    {"SiblingLinksThatLoop",
     [] {
       std::vector<DirectoryEntry> directory = chainOf(3, false, kFirst);
       // Pictures leads back to entry 1, and entry 2 is its own left sibling. The four streams
       // must still be listed once each and without a fault.
       directory[4].right = 1;
       directory[2].left = 2;
       return compoundFile(directory, SectorOrder::forwards);
     },
     CompoundFault::none,
     {CompoundFault::none, CompoundFault::none, CompoundFault::none, CompoundFault::none}},
    {"StoragesNestedDeeperThanAnyDocument",
     [] { return compoundFile(chainOf(CompoundFile::kDeepestStorage + 1, true, kFirst), SectorOrder::forwards); },
     CompoundFault::nestedTooDeep,
     {}},
};

TEST(CompoundFileTest, HostileFilesEndWithTheirReason) {
  for (const HostileCase& test : kHostileCases) {
    SCOPED_TRACE(test.name);
    const Bytes bytes = test.make();
    MemorySource source(bytes);
    const CompoundFile file(source);
    EXPECT_EQ(file.fault(), test.fileFault);
    std::vector<CompoundFault> faults;
    for (const auto& stream : file.streams()) faults.push_back(stream.fault);
    EXPECT_EQ(faults, test.streamFaults);
    for (std::size_t index = 0; index < file.streams().size(); ++index) {
      // openStream has to agree with the listed fault: null for a stream with a fault, and a
      // source for one without.
      EXPECT_EQ(file.openStream(index) == nullptr, file.streams()[index].fault != CompoundFault::none);
    }
  }
}

TEST(CompoundFileTest, TakesStoragesAsDeepAsAllowedAndAHundredThousandSiblings) {
  const Bytes deep = compoundFile(chainOf(CompoundFile::kDeepestStorage, true, kFirst), SectorOrder::forwards);
  MemorySource deepSource(deep);
  const CompoundFile deepFile(deepSource);
  ASSERT_EQ(deepFile.fault(), CompoundFault::none);
  ASSERT_EQ(deepFile.streams().size(), 1u);
  // Each storage adds its number and a slash: nine take 2 characters, ninety take 3 and 157 take
  // 4. The counts add up to 256 levels, so a change of kDeepestStorage needs a new sum here.
  EXPECT_EQ(deepFile.streams()[0].path.size(), 2 * 9 + 90 * 3 + 157 * 4 + std::string("Pictures").size());
  EXPECT_EQ(readStream(deepFile, 0), kFirst);

  // Siblings linked only to the right form one line of 100001 entries, where a reader recursing
  // once per link would go as deep. The directory alone fills 25001 sectors, and the header's 109
  // FAT sectors map only 109 * 128 = 13952, so this file also needs DIFAT sectors.
  const Bytes wide = compoundFile(chainOf(100000, false, kFirst), SectorOrder::forwards);
  MemorySource wideSource(wide);
  const CompoundFile wideFile(wideSource);
  ASSERT_EQ(wideFile.fault(), CompoundFault::none);
  ASSERT_EQ(wideFile.streams().size(), 100001u);
  EXPECT_EQ(wideFile.streams().back().path, "Pictures");
  EXPECT_EQ(readStream(wideFile, 100000), kFirst);
}

// Cut anywhere, a file gives a fault or streams that read back whole: a
// stream whose sectors were cut off is never handed over short.
TEST(CompoundFileTest, CutAtAnyLengthGivesWholeStreamsOrFaults) {
  const Bytes whole = twoStreams(SectorOrder::interleaved);
  // Small steps go through the header, the FAT and the start of the directory, where a few bytes
  // matter most. After that 509, three short of a sector, moves the cut to a different place
  // within each sector.
  for (std::size_t length = 0; length <= whole.size(); length += length < 1100 ? 37 : 509) {
    SCOPED_TRACE(length);
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    MemorySource source(cut);
    const CompoundFile file(source);
    // A fault is an accepted result for a cut file, as it is for a single stream below; only a
    // stream reported as whole must match in full.
    if (file.fault() != CompoundFault::none) continue;
    for (std::size_t index = 0; index < file.streams().size(); ++index) {
      if (file.streams()[index].fault != CompoundFault::none) continue;
      EXPECT_EQ(readStream(file, index), index == 0 ? kFirst : kSecond);
    }
  }
}

}  // namespace
}  // namespace kestrio::testing
