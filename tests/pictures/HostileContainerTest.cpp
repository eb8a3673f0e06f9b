// Containers made to hurt the readers: depths and chains that a recursive
// walk cannot take. Each runs the tool in a child whose memory and time are
// bounded, so a crash, a kill or a runaway shows as a wrong status.
#include <gtest/gtest.h>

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
  return {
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
      {"CompoundDirectoryAsDeepAsItsReaderTakes", compoundFile(2046, rightSibling, stream), "", {picture}},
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
    const testing::ToolRun tool = boundedRun(out.path(), "input pic-");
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

}  // namespace
}  // namespace kestrio
