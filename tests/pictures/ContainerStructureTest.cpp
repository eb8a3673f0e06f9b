// Containers built byte by byte for the structures real documents only
// sometimes show: sectors out of order, stored and deflated members, a cut
// archive, a container inside a container, the same picture twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/containers/CompoundFileBuilder.h"
#include "tests/containers/ZipBuilder.h"
#include "tests/pictures/ContainerToolTest.h"
#include "tests/pictures/JpegSegments.h"
#include "tests/support/BmpFileWriter.h"
#include "tests/support/ExtractTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ToolRun.h"

namespace kestrio {
namespace {

using testing::Bytes;

struct ExpectedPicture {
  Bytes bytes;
  std::string where;  // as the tool's line gives it
  bool complete = true;
  std::string size = "96 x 64";  // as the decoder reads the header
};

struct StructureCase {
  std::string name;
  Bytes input;
  std::vector<ExpectedPicture> pictures;  // the files, in their order
  bool warns = false;                     // of a damaged container
  std::string lastLine;
};

Bytes joined(std::initializer_list<Bytes> pieces) { return testing::joined(pieces); }

// A comment segment of repeated text behind the start-of-image marker, so
// that deflate codes the picture's first bytes anew and the raw archive holds
// no start of a picture.
Bytes compressible(const Bytes& picture) {
  const std::string text(3000, 'k');
  return joined({testing::marker(jpeg::startOfImage), testing::segment(jpeg::comment, Bytes(text.begin(), text.end())),
                 Bytes(picture.begin() + 2, picture.end())});
}

bool holds(const Bytes& bytes, const Bytes& part) {
  return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// A picture as the walker takes it whose tables no decoder accepts.
Bytes undecodable() {
  return joined({testing::marker(jpeg::startOfImage),
                 testing::segment(jpeg::quantisationTables, Bytes(10, 0x7F)),
                 testing::segment(jpeg::baselineFrame, {8, 0, 16, 0, 16, 1, 1, 0x11, 0}),
                 testing::segment(jpeg::startOfScan, {1, 1, 0, 0, 63, 0}),
                 {0x12, 0x34},
                 testing::marker(jpeg::endOfImage)});
}

std::vector<StructureCase> structureCases(const Bytes& first, const Bytes& second) {
  const Bytes filler(700, 0x20);
  const Bytes stream = joined({filler, first, filler});
  const Bytes otherStream = joined({filler, second, filler});
  const std::string inFiller = " at offset " + std::to_string(filler.size());
  const Bytes deflatedSecond = compressible(second);
  const Bytes cutArchive = [&] {
    Bytes archive = testing::buildZip({testing::storedMember("a.jpg", second), testing::storedMember("b.jpg", first)});
    archive.resize(30 + 5 + second.size() + 30 + 5 + first.size() / 2);
    return archive;
  }();
  const Bytes truncatedCompound = [&] {
    Bytes file = testing::compoundFile({{"Pictures", stream}}, testing::SectorOrder::forwards);
    file.resize(file.size() - 512);
    return file;
  }();
  const std::size_t streamStart = truncatedCompound.size() + 512 - ((stream.size() + 511) / 512) * 512;
  return {
      {"CompoundStreamWhoseSectorsRunBackwards",
       testing::compoundFile({{"Pictures", stream}}, testing::SectorOrder::backwards),
       {{first, "'Pictures'" + inFiller}},
       false,
       ""},
      {"CompoundStreamsTakingTurns",
       testing::compoundFile({{"Pictures", stream}, {"\x05Other", otherStream}}, testing::SectorOrder::interleaved),
       // In the order of the names, which the directory keeps sorted.
       {{second, "'\\x05Other'" + inFiller}, {first, "'Pictures'" + inFiller}},
       false,
       ""},
      {"ZipMembersStoredAndDeflated",
       testing::buildZip(
           {testing::storedMember("media/a.jpg", first), testing::deflatedMember("media/b.jpg", deflatedSecond)}),
       {{first, "'media/a.jpg' at offset 0"}, {deflatedSecond, "'media/b.jpg' at offset 0"}},
       false,
       ""},
      {"ContainerInsideAContainer",
       testing::buildZip(
           {testing::deflatedMember("word/media/image1.jpeg", deflatedSecond),
            testing::deflatedMember("word/embeddings/oleObject1.bin",
                                    testing::compoundFile({{"Pictures", stream}}, testing::SectorOrder::backwards))}),
       {{deflatedSecond, "'word/media/image1.jpeg' at offset 0"},
        {first, "'word/embeddings/oleObject1.bin/Pictures'" + inFiller}},
       false,
       ""},
      {"SamePictureTwice",
       testing::buildZip({testing::storedMember("a.jpg", first), testing::deflatedMember("copy/a.jpg", first)}),
       {{first, "'a.jpg' at offset 0"}},
       false,
       "1 picture written, 1 repeat not written again"},
      {"PictureTheDecoderCannotRead",
       testing::buildZip({testing::deflatedMember("odd.jpg", compressible(undecodable()))}),
       {{compressible(undecodable()), "'odd.jpg' at offset 0", true, "? x ?"}},
       false,
       ""},
      // A cut archive's members are found through their local headers.
      {"ZipCutInItsSecondMember",
       cutArchive,
       {{second, "'a.jpg' at offset 0"},
        {Bytes(cutArchive.begin() + 35 + second.size() + 35, cutArchive.end()), "'b.jpg' at offset 0", false}},
       true,
       ""},
      // Damaged containers are searched as raw bytes.
      {"ZipMemberLargerThanItsData",
       testing::buildZip({testing::with(testing::storedMember("a.jpg", first),
                                        [](auto& member) { member.statedSize = 3000000000U; })}),
       {{first, "offset 35"}},
       true,
       ""},
      {"CompoundFileCutShort",
       truncatedCompound,
       {{first, "offset " + std::to_string(streamStart + filler.size())}},
       true,
       ""},
  };
}

class ContainerStructureTest : public testing::ContainerToolTest {};

TEST_F(ContainerStructureTest, GivesEachPictureWholeFromWhereItStands) {
  const Bytes& first = sample(0);
  const Bytes& second = sample(5);  // with an Exif thumbnail
  for (const StructureCase& test : structureCases(first, second)) {
    SCOPED_TRACE(test.name);
    // The fixture shows the fault: the raw bytes do not hold every picture.
    if (!test.warns && test.name != "SamePictureTwice") {
      EXPECT_FALSE(std::all_of(test.pictures.begin(), test.pictures.end(),
                               [&](const ExpectedPicture& picture) { return holds(test.input, picture.bytes); }));
    }
    testing::ScratchFolder out;
    testing::writeFileBytes(out.file("input"), test.input);
    const testing::ToolRun tool = testing::runTool(EXTRACTPPT_TOOL, out.path(), "input pic-");
    const bool incomplete = std::any_of(test.pictures.begin(), test.pictures.end(),
                                        [](const ExpectedPicture& picture) { return !picture.complete; });
    EXPECT_EQ(tool.exitStatus, incomplete ? 3 : 0) << tool.error;
    EXPECT_EQ(tool.error.find("damaged") != std::string::npos, test.warns) << tool.error;
    const bool unreadable = std::any_of(test.pictures.begin(), test.pictures.end(),
                                        [](const ExpectedPicture& picture) { return picture.size == "? x ?"; });
    EXPECT_EQ(tool.error.find("the decoder cannot read its header") != std::string::npos, unreadable) << tool.error;

    std::map<std::string, Bytes> written = testing::filesIn(out.path());
    written.erase("input");
    ASSERT_EQ(written.size(), test.pictures.size()) << tool.out;
    std::size_t number = 0;
    for (const auto& [name, bytes] : written) {
      const ExpectedPicture& expected = test.pictures[number++];
      EXPECT_EQ(name, "pic-" + std::to_string(number) + ".jpg");
      EXPECT_EQ(bytes, expected.bytes) << name;
      const std::string line = name + ": ";
      const std::size_t at = tool.out.find(line);
      ASSERT_NE(at, std::string::npos) << tool.out;
      const std::string whole = tool.out.substr(at, tool.out.find('\n', at) - at);
      EXPECT_NE(
          whole.find(": " + expected.size + ", " + std::to_string(bytes.size()) + " bytes, from " + expected.where),
          std::string::npos)
          << whole;
      EXPECT_EQ(whole.ends_with(", incomplete: cut short"), !expected.complete) << whole;
    }
    if (!test.lastLine.empty()) {
      EXPECT_TRUE(tool.out.ends_with(test.lastLine + "\n")) << tool.out;
    }
  }
}

}  // namespace
}  // namespace kestrio
