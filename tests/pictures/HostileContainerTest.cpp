// Containers made to hurt the readers: depths and chains that a recursive
// walk cannot take. Each runs the tool in a child whose memory and time are
// bounded, so a crash, a kill or a runaway shows as a wrong status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/containers/CompoundFileBuilder.h"
#include "tests/containers/ZipBuilder.h"
#include "tests/pictures/ContainerToolTest.h"
#include "tests/support/BmpFileWriter.h"
#include "tests/support/ExtractTestSupport.h"
#include "tests/support/Processes.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ToolRun.h"

#if defined(__SANITIZE_ADDRESS__)
#  define KESTRIO_SANITIZED 1
#endif

namespace kestrio {
namespace {

using testing::Bytes;

struct HostileCase {
  std::string name;
  Bytes input;
  std::string warning;          // the one line on standard error, after "extractppt: warning: "
  std::vector<Bytes> pictures;  // the files, in their order
  std::string options = "";     // before the input's name
};

// A member's name under `depth` folders.
std::string nested(std::size_t depth, const std::string& leaf) {
  std::string name;
  for (std::size_t level = 0; level < depth; ++level) name += "d/";
  return name + leaf;
}

// A compound file whose root holds `count` entries made by `link` (entry 1
// the first) and, last, a stream of `stream`.
Bytes compoundFile(std::size_t count, const std::function<void(testing::DirectoryEntry&, std::uint32_t)>& link,
                   const Bytes& stream) {
  std::vector<testing::DirectoryEntry> directory = {{"Root Entry", true, {}, testing::kNoEntry, testing::kNoEntry, 1}};
  for (std::uint32_t index = 1; index <= count; ++index) {
    testing::DirectoryEntry entry;
    entry.name = std::to_string(index);
    link(entry, index + 1);
    directory.push_back(std::move(entry));
  }
  directory.push_back({"Pictures", false, stream});
  return testing::compoundFile(directory, testing::SectorOrder::forwards);
}

void rightSibling(testing::DirectoryEntry& entry, std::uint32_t next) { entry.right = next; }

void storageAbove(testing::DirectoryEntry& entry, std::uint32_t next) {
  entry.storage = true;
  entry.child = next;
}

// `piece` again and again, `size` bytes in all.
Bytes repeated(const Bytes& piece, std::size_t size) {
  Bytes bytes;
  bytes.reserve(size);
  while (bytes.size() + piece.size() <= size) bytes.insert(bytes.end(), piece.begin(), piece.end());
  return bytes;
}

// The picture as p.jpg in a stored ZIP, that ZIP stored in another, `levels` in all.
Bytes nestedZips(const Bytes& picture, std::size_t levels) {
  Bytes archive = testing::buildZip({testing::storedMember("p.jpg", picture)});
  for (std::size_t level = 1; level < levels; ++level) {
    archive = testing::buildZip({testing::storedMember("a.zip", archive)});
  }
  return archive;
}

std::vector<HostileCase> hostileCases(const Bytes& picture, const Bytes& other) {
  const Bytes filler(2100, 0x20);
  const Bytes stream = testing::joined({filler, picture, filler});
  const Bytes deepZip = testing::buildZip({testing::storedMember(nested(32000, "p.jpg"), picture)});
  const Bytes nestedStorages = compoundFile(50000, storageAbove, stream);
  const std::string tooDeep = " is a compound file that has storages nested deeper than 256 levels";
  const Bytes loop = [&] {
    std::vector<testing::DirectoryEntry> directory = {{"Root Entry", true, {}, testing::kNoEntry, testing::kNoEntry, 1},
                                                      {"Pictures", false, stream}};
    directory[1].right = 1;
    return testing::compoundFile(directory, testing::SectorOrder::backwards);
  }();
  const Bytes longerThanTheFile = [&] {
    std::vector<testing::DirectoryEntry> directory = {
        {"Root Entry", true, {}, testing::kNoEntry, testing::kNoEntry, 1},
        {"Pictures", false, stream, testing::kNoEntry, 2, testing::kNoEntry, 1U << 30},
        {"Other", false, testing::joined({filler, other, filler})}};
    return testing::compoundFile(directory, testing::SectorOrder::forwards);
  }();
  // Central entries that all point at the first one's data: read once.
  std::vector<testing::BuiltMember> sharing = {testing::storedMember("p0.jpg", picture)};
  for (int entry = 1; entry < 1000; ++entry) {
    std::string name = "p";
    name.append(std::to_string(entry)).append(".jpg");
    sharing.push_back(
        testing::with(testing::storedMember(name, picture), [](auto& member) { member.headerOffset = 0; }));
  }
  std::string seventeenth = "'a.zip";
  for (int level = 2; level < 16; ++level) seventeenth += "/a.zip";
  seventeenth += "/a.zip'";
  return {
      // Starts that fail at their second marker, 64 MiB of them: the walker's
      // memory of them stays bounded.
      {"ZipMemberOf64MiBOfFailedStarts",
       testing::buildZip({testing::deflatedMember("s.bin", repeated({0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x02}, 64 << 20)),
                          testing::storedMember("p.jpg", picture)}),
       "",
       {picture}},
      {"AThousandEntriesSharingOnePicture",
       testing::buildZip(sharing),
       "the input is a damaged ZIP file (member 'p1.jpg': its data overlaps another member's); searched as raw bytes",
       {picture}},
      {"SeventeenNestedZips",
       nestedZips(picture, 18),
       "containers nest deeper than 16 levels in " + seventeenth + "; the deeper ones are searched as raw bytes",
       {picture}},
      {"SixteenNestedZips", nestedZips(picture, 16), "", {picture}},
      {"ZipBombPastTheBudget",
       testing::buildZip({testing::deflatedMember("bomb.bin", Bytes(16 << 20, 0)),
                          testing::deflatedMember("p.jpg", picture), testing::storedMember("q.jpg", other)}),
       "members that would inflate the input past 1000000 bytes are left out, the first 'bomb.bin' (--max-inflate "
       "raises the bound)",
       {picture, other},
       "--max-inflate 1000000"},
      // A name from the document reaches the terminal escaped.
      {"DamagedZipNamedWithControlBytes",
       testing::buildZip({testing::storedMember("e\x1B]0;t\x07.zip", testing::joined({{'P', 'K', 3, 4}, picture}))}),
       "'e\\x1B]0;t\\x07.zip' is a damaged ZIP file (not a ZIP archive (no end of central directory)); searched as "
       "raw bytes",
       {picture}},
      // A member's folders are part of its name, read without a walk.
      {"ZipMemberUnder32000Folders", deepZip, "", {picture}},
      {"ZipOfSuchZips", testing::buildZip({testing::deflatedMember("a.zip", deepZip)}), "", {picture}},
      {"ZipMemberUnder256Folders",
       testing::buildZip({testing::deflatedMember(nested(256, "p.jpg"), picture)}),
       "",
       {picture}},
      {"CompoundFileOf50000NestedStorages",
       nestedStorages,
       "the input" + tooDeep + "; searched as raw bytes",
       {picture}},
      {"CompoundFileOf100000StreamsInOneChain", compoundFile(100000, rightSibling, stream), "", {picture}},
      {"SuchACompoundFileInADocx",
       testing::buildZip({testing::deflatedMember("word/embeddings/oleObject1.bin", nestedStorages)}),
       "'word/embeddings/oleObject1.bin'" + tooDeep + "; searched as raw bytes",
       {picture}},
      {"CompoundFileOf2046StreamsInOneChain", compoundFile(2046, rightSibling, stream), "", {picture}},
      {"CompoundDirectoryThatLoops", loop, "", {picture}},
      {"CompoundStreamLongerThanTheFile",
       longerThanTheFile,
       "the input is a damaged compound file (its stream 'Pictures' has fewer sectors than its size needs); searched "
       "as raw bytes",
       {picture, other}},
  };
}

// The tool in a child of at most 1 GiB of address space (but under ASan,
// which reserves far more) killed after 60 seconds.
testing::ToolRun boundedRun(const std::string& folder, const std::string& arguments) {
#ifdef KESTRIO_SANITIZED
  const std::string memory = "";
#else
  const std::string memory = "--as=1073741824 ";
#endif
  return testing::runTool("prlimit", folder,
                          memory + "-- timeout -s KILL 60 " + testing::shellQuoted(EXTRACTPPT_TOOL) + " " + arguments);
}

class HostileContainerTest : public testing::ContainerToolTest {};

TEST_F(HostileContainerTest, EndsWithOneLineAndThePicturesItCouldFind) {
  for (const HostileCase& test : hostileCases(sample(0), sample(1))) {
    SCOPED_TRACE(test.name);
    testing::ScratchFolder out;
    testing::writeFileBytes(out.file("input"), test.input);
    const testing::ToolRun tool = boundedRun(out.path(), test.options + " input pic-");
    EXPECT_EQ(tool.exitStatus, 0) << tool.error;
    EXPECT_EQ(tool.error, test.warning.empty() ? "" : "extractppt: warning: " + test.warning + "\n");
    std::map<std::string, Bytes> written = testing::filesIn(out.path());
    written.erase("input");
    std::vector<Bytes> pictures;
    for (const auto& [name, bytes] : written) pictures.push_back(bytes);
    EXPECT_EQ(pictures.size(), test.pictures.size()) << tool.out;
    EXPECT_TRUE(pictures == test.pictures) << tool.out;
  }
}

// A .ppt's Pictures stream whose one BLIP record says it is longer than the
// stream: the picture is written as far as it goes and called incomplete,
// and the run ends with the status that says so.
TEST_F(HostileContainerTest, BlipThatRunsPastItsStreamIsWrittenIncomplete) {
  const Bytes& picture = sample(0);
  Bytes stream = {0xA0, 0x46, 0x1D, 0xF0};  // version 0, instance 0x46A, a JPEG BLIP
  const auto stated = static_cast<std::uint32_t>(17 + picture.size() + 5000);
  for (int shift = 0; shift < 32; shift += 8) stream.push_back(static_cast<std::uint8_t>(stated >> shift));
  stream.resize(stream.size() + 17, 0);  // the UID and the tag
  const std::size_t cut = picture.size() / 2;
  stream.insert(stream.end(), picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(cut));
  stream.resize(std::max<std::size_t>(stream.size(), 4096), 0);
  const std::size_t held = stream.size() - 8;
  testing::ScratchFolder out;
  testing::writeFileBytes(out.file("input"),
                          testing::compoundFile({{"Pictures", stream}}, testing::SectorOrder::forwards));
  const testing::ToolRun tool = boundedRun(out.path(), "--all input pic-");
  EXPECT_EQ(tool.exitStatus, 3) << tool.error;
  EXPECT_EQ(tool.error, "extractppt: warning: pic-1.jpg is incomplete: its BLIP record says " + std::to_string(stated) +
                            " bytes, but its stream holds " + std::to_string(held) + " after the record's header\n");
  const Bytes written = testing::readFileBytes(out.file("pic-1.jpg"));
  ASSERT_GE(written.size(), cut);
  EXPECT_TRUE(std::equal(picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(cut), written.begin()));
}

// A disk image of 5 GiB, mostly holes, through a child of 256 MiB of address
// space: an engine that held the input could not even start.
TEST_F(HostileContainerTest, SearchesAnInputLargerThanItsMemoryInPieces) {
#ifdef KESTRIO_SANITIZED
  GTEST_SKIP() << "the address space of a sanitized build cannot be bounded";
#endif
  testing::ScratchFolder out;
  const std::string input = out.file("disk.img");
  constexpr std::uint64_t kSize = std::uint64_t{5} << 30;
  const std::vector<std::uint64_t> places = {4096, (std::uint64_t{1} << 32) + 12345, kSize - sample(1).size() - 7};
  {
    testing::writeFileBytes(input, {});
    std::error_code error;
    std::filesystem::resize_file(input, kSize, error);
    if (error) GTEST_SKIP() << "cannot make a sparse file of 5 GiB here: " << error.message();
    std::FILE* file = std::fopen(input.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    for (std::size_t index = 0; index < places.size(); ++index) {
      const Bytes& picture = sample(index);
      ASSERT_EQ(fseeko(file, static_cast<off_t>(places[index]), SEEK_SET), 0);
      ASSERT_EQ(std::fwrite(picture.data(), 1, picture.size(), file), picture.size());
    }
    ASSERT_EQ(std::fclose(file), 0);
  }
  const std::string bounded = "prlimit --as=268435456 -- timeout -s KILL 60 " + testing::shellQuoted(EXTRACTPPT_TOOL);
  const testing::ToolRun tool =
      testing::runTool("sh", out.path(), "-c " + testing::shellQuoted(bounded + " disk.img pic-"));
  std::filesystem::remove(input);
  EXPECT_EQ(tool.exitStatus, 0) << tool.error;
  EXPECT_EQ(tool.error, "");
  EXPECT_NE(tool.out.find("from offset " + std::to_string(places[1]) + "\n"), std::string::npos) << tool.out;
  const std::map<std::string, Bytes> written = testing::filesIn(out.path());
  ASSERT_EQ(written.size(), 3u) << tool.out;
  std::size_t index = 0;
  for (const auto& [name, bytes] : written) EXPECT_EQ(bytes, sample(index++)) << name;
}

// Standard input that pauses for longer than the progress line waits: on a
// terminal the line shows, with --quiet it does not, and the pictures are
// the same as from a file.
TEST_F(HostileContainerTest, ShowsProgressOnATerminalOnlyAndReadsStandardInput) {
  if (!testing::haveProgram("script")) GTEST_SKIP() << "script (util-linux) is not installed";
  testing::ScratchFolder out;
  testing::writeFileBytes(out.file("a.jpg"), sample(0));
  testing::writeFileBytes(out.file("b.zip"), testing::buildZip({testing::deflatedMember("b.jpg", sample(1))}));
  const auto inTerminal = [&](const std::string& input, const std::string& options) {
    const std::string command = "(cat " + input + "; sleep 1.5; cat a.jpg) | " + testing::shellQuoted(EXTRACTPPT_TOOL) +
                                " -y " + options + " - p-";
    return testing::runCommand("cd " + testing::shellQuoted(out.path()) + " && script -qfec " +
                               testing::shellQuoted(command) + " /dev/null < /dev/null")
        .output;
  };
  const std::string shown = inTerminal("a.jpg", "");
  EXPECT_NE(shown.find("\r\033[K"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" MB searched, "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" MB/s, 0 pictures"), std::string::npos) << shown;
  EXPECT_NE(shown.find("p-1.jpg (repeat)"), std::string::npos) << shown;
  EXPECT_EQ(testing::readFileBytes(out.file("p-1.jpg")), sample(0));
  // A container on standard input is read through a copy of it.
  const std::string quiet = inTerminal("b.zip", "-q");
  EXPECT_EQ(quiet.find("searched"), std::string::npos) << quiet;
  EXPECT_NE(quiet.find("from 'b.jpg' at offset 0"), std::string::npos) << quiet;
  EXPECT_EQ(testing::readFileBytes(out.file("p-1.jpg")), sample(1));
}

}  // namespace
}  // namespace kestrio
