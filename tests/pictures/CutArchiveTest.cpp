// Archives whose central directory is gone, as a download that stopped
// leaves them: the members before the cut come out whole, the one it cuts
// as far as it goes. LibreOffice's deck, and Python's zipfile writing to a
// stream it cannot seek in (sizes in data descriptors after the data).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/pictures/SamplePictures.h"
#include "tests/support/BmpFileWriter.h"
#include "tests/support/ExtractTestSupport.h"
#include "tests/support/Processes.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ToolRun.h"

namespace kestrio {
namespace {

using testing::Bytes;

const std::string kWalked =
    "extractppt: warning: the input is a damaged ZIP file (no end of central directory); its members were found "
    "through their local headers";

// The lines of a member that the end of the input cuts, and of its picture.
std::string cutLines(const std::string& member, int picture) {
  return "extractppt: warning: '" + member +
         "' cannot be read whole (the archive ends inside it); its pictures may be incomplete or missing\n"
         "extractppt: warning: pic-" +
         std::to_string(picture) + ".jpg is incomplete: cut short\n";
}

std::string folder(const std::string& name) { return std::string(TEST_DOCUMENTS) + "/" + name; }

Bytes cut(const Bytes& bytes, std::size_t keep) { return Bytes(bytes.begin(), bytes.begin() + keep); }

// Where the local header of the member `name` starts: its name follows the
// header's fixed 30 bytes, the first time the name stands in the archive.
std::size_t localHeader(const Bytes& archive, const std::string& name) {
  const auto at = std::search(archive.begin(), archive.end(), name.begin(), name.end());
  const std::size_t offset = static_cast<std::size_t>(at - archive.begin());
  EXPECT_TRUE(offset >= 30 && offset < archive.size() && archive[offset - 30] == 'P' && archive[offset - 29] == 'K')
      << name;
  return offset >= 30 ? offset - 30 : 0;
}

// The central directory's offset, from the end record LibreOffice ends with.
std::size_t directoryStart(const Bytes& archive) {
  const std::size_t end = archive.size() - 22;
  EXPECT_EQ(archive[end] + (archive[end + 1] << 8) + (archive[end + 2] << 16) + (archive[end + 3] << 24), 0x06054b50);
  std::size_t offset = 0;
  for (int byte = 3; byte >= 0; --byte) offset = (offset << 8) | archive[end + 16 + static_cast<std::size_t>(byte)];
  return offset;
}

struct CutCase {
  std::string name;
  Bytes input;
  std::size_t whole;         // the first pictures, each equal to an original
  std::size_t incomplete;    // the ones after, each the start of an original
  std::string warnings;      // standard error, exactly
  bool slides = false;       // every picture is told with its slide
  std::string options = "";  // the tool's, before its input
};

class CutArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::filesystem::exists(folder("skipped.txt"))) {
      const Bytes skipped = testing::readFileBytes(folder("skipped.txt"));
      GTEST_SKIP() << std::string(skipped.begin(), skipped.end());
    }
    for (const char* kind : testing::kSamplePictureKinds) {
      originals_.push_back(testing::readFileBytes(folder(std::string(kind) + ".jpg")));
      ASSERT_FALSE(originals_.back().empty()) << kind;
    }
  }

  // Python's zipfile streaming `members` (d:KIND or s:KIND, deflated or
  // stored) with `options`.
  Bytes streamed(const std::string& options, const std::vector<std::string>& members) {
    // Appended word by word: gcc 12 warns falsely of overlapping copies
    // where a literal is put before a string.
    std::string command(KESTRIO_PYTHON);
    const auto word = [&command](const std::string& text) { command.append(1, ' ').append(text); };
    word(testing::shellQuoted(TEST_STREAMED_ZIP_SCRIPT));
    word(testing::shellQuoted(scratch_.file("made.zip")));
    word(options);
    for (const std::string& member : members) {
      word(testing::shellQuoted(member.substr(0, 2) + folder(member.substr(2) + ".jpg")));
    }
    const testing::CommandResult made = testing::runCommand(command + " 2>&1");
    EXPECT_EQ(made.exitStatus, 0) << made.output;
    return testing::readFileBytes(scratch_.file("made.zip"));
  }

  std::vector<CutCase> cases() {
    const Bytes deck = testing::readFileBytes(folder("deck.pptx"));
    EXPECT_FALSE(deck.empty()) << "LibreOffice wrote no deck.pptx";
    // The picture member that LibreOffice wrote last.
    std::string last;
    std::size_t lastAt = 0;
    for (int image = 1; image <= 6; ++image) {
      const std::string name = "ppt/media/image" + std::to_string(image) + ".jpeg";
      if (const std::size_t at = localHeader(deck, name); at > lastAt) {
        last = name;
        lastAt = at;
      }
    }
    const std::size_t directory = directoryStart(deck);
    Bytes junkAfter = cut(deck, directory);
    junkAfter.insert(junkAfter.end(), 1000, 0x55);

    const std::vector<std::string> all = {"d:baseline", "d:progressive", "d:grey",
                                          "d:icc",      "d:exifOnly",    "d:exifThumbnail"};
    const Bytes described = streamed("", all);
    const Bytes described64 = streamed("--zip64", all);
    const Bytes stored = streamed("", {"d:baseline", "s:progressive", "d:grey"});
    const auto inFourth = [&](const Bytes& archive) { return cut(archive, localHeader(archive, "icc.jpg") + 5000); };

    return {
        {"DeckCutInsideItsLastPicture", cut(deck, lastAt + 30 + last.size() + 5000), 5, 1,
         kWalked + "\n" + cutLines(last, 6), true},
        // Every type's search holds a member whole: the cut is said all the same.
        {"DeckCutInsideItsLastPictureForAllTypes", cut(deck, lastAt + 30 + last.size() + 5000), 5, 1,
         kWalked + "\n" + cutLines(last, 6), true, "--all"},
        {"DeckCutBetweenMembers", cut(deck, lastAt), 5, 0, kWalked + "\n", true},
        {"DeckCutInsideALocalHeader", cut(deck, lastAt + 10), 5, 0, kWalked + "\n", true},
        {"DeckCutInsideItsDirectory", cut(deck, directory + 100), 6, 0, kWalked + "\n", true},
        {"DeckWithJunkAfterItsMembers", junkAfter, 6, 0,
         kWalked + " up to byte " + std::to_string(directory) + ", where other bytes follow\n", true},
        {"DescriptorsCutInsideAMember", inFourth(described), 3, 1, kWalked + "\n" + cutLines("icc.jpg", 4)},
        {"Zip64DescriptorsCutInsideAMember", inFourth(described64), 3, 1, kWalked + "\n" + cutLines("icc.jpg", 4)},
        // A stored member's descriptor alone says where it ends: the walk stops before it.
        {"StoredMemberWithADescriptor", cut(stored, stored.size() - 22), 1, 0,
         kWalked + " up to member 'progressive.jpg', whose end only the data descriptor after it tells\n"},
        {"ZeroLengthInput", {}, 0, 0, ""},
    };
  }

  testing::ScratchFolder scratch_;
  std::vector<Bytes> originals_;
};

TEST_F(CutArchiveTest, GivesThePicturesBeforeTheCut) {
  for (const CutCase& test : cases()) {
    SCOPED_TRACE(test.name);
    testing::ScratchFolder out;
    testing::writeFileBytes(out.file("input"), test.input);
    const testing::ToolRun tool = testing::runTool(EXTRACTPPT_TOOL, out.path(), test.options + " input pic-");
    EXPECT_EQ(tool.exitStatus, test.incomplete > 0 ? 3 : 0) << tool.error;
    EXPECT_EQ(tool.error, test.warnings);

    std::map<std::string, Bytes> written = testing::filesIn(out.path());
    written.erase("input");
    ASSERT_EQ(written.size(), test.whole + test.incomplete) << tool.out;
    std::set<std::size_t> matched;
    std::size_t number = 0;
    for (const auto& [name, bytes] : written) {
      const bool whole = number++ < test.whole;
      const auto original = std::find_if(originals_.begin(), originals_.end(), [&](const Bytes& picture) {
        return whole ? picture == bytes
                     : bytes.size() < picture.size() && std::equal(bytes.begin(), bytes.end(), picture.begin());
      });
      ASSERT_NE(original, originals_.end()) << name << (whole ? " is no original" : " starts no original");
      EXPECT_TRUE(matched.insert(static_cast<std::size_t>(original - originals_.begin())).second) << name;
      const std::size_t line = tool.out.find(name + ": ");
      ASSERT_NE(line, std::string::npos) << tool.out;
      const std::string text = tool.out.substr(line, tool.out.find('\n', line) - line);
      EXPECT_EQ(text.find(", slide ") != std::string::npos, test.slides) << text;
    }
  }
}

}  // namespace
}  // namespace kestrio
