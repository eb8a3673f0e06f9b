// The extractppt tool as a person runs it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#ifdef KESTRIO_HAVE_ZIP_BUILDER
#  include "tests/containers/ZipBuilder.h"
#endif
#include "tests/support/BmpFileWriter.h"
#include "tests/support/ExtractTestSupport.h"
#include "tests/support/Processes.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ToolRun.h"

namespace kestrio {
namespace {

using testing::Bytes;

using testing::ToolRun;

class ExtractpptTool : public ::testing::Test {
 protected:
  ToolRun run(const std::string& arguments) { return testing::runTool(EXTRACTPPT_TOOL, scratch.path(), arguments); }

  testing::ScratchFolder scratch;
  const Bytes picture = testing::joined({testing::jfifHeader(), Bytes(30, 0x55)});
};

// --to-end writes the library's files under the library's names.
TEST_F(ExtractpptTool, ToEndNamesPicturesAfterTheInputAndListsThem) {
  const Bytes input = testing::joined({picture, picture});
  testing::writeFileBytes(scratch.file("deck.v2.ppt"), input);
  testing::writeFileBytes(scratch.file("deck.v2-1.jpg"), testing::bytesOf("an older file"));
  const ToolRun tool = run("--to-end deck.v2.ppt");
  EXPECT_EQ(tool.exitStatus, 0);
  EXPECT_EQ(tool.out, "deck.v2-1.jpg\ndeck.v2-2.jpg\n2 pictures written\n");
  EXPECT_EQ(tool.error, "");
  std::map<std::string, Bytes> written = testing::filesIn(scratch.path());
  std::erase_if(written, [](const auto& file) { return file.first.find(".jpg") == std::string::npos; });
  EXPECT_EQ(written, testing::expectedPictures(input, {0, picture.size()}, "deck.v2-"));
}

// Every failure is one line on standard error and a non-zero exit status.
TEST_F(ExtractpptTool, ReportsEachFailureInOneLine) {
  testing::writeFileBytes(scratch.file("deck.ppt"), testing::joined({picture, picture}));
  std::filesystem::create_directory(scratch.file("taken2.jpg"));
  // With the prefix "self", the second picture's name is the input's own.
  testing::writeFileBytes(scratch.file("self2.jpg"), testing::joined({picture, picture}));
  const struct {
    const char* arguments;
    int exitStatus;
    const char* lineStart;
    int lines = 1;
  } failures[] = {
      {"--to-end missing.ppt", 1, "extractppt: cannot open input 'missing.ppt'"},
      {"--to-end deck.ppt nowhere/p", 1, "extractppt: cannot create 'nowhere/p1.jpg'"},
      {"- p < .", 1, "extractppt: reading '-' failed: Is a directory"},
      {"--to-end deck.ppt taken", 1, "extractppt: cannot create 'taken2.jpg'"},
      {"--to-end self2.jpg self", 1,
       "extractppt: 'self2.jpg' would replace the input; give another PREFIX (1 picture written before)"},
      {"", 2,
       "usage: extractppt [--all] [--thumbnails] [--json] [--list] [-q] [--max-inflate BYTES] [--to-end] [-y] INPUT "
       "[PREFIX]"},
      {"deck.ppt p extra", 2,
       "usage: extractppt [--all] [--thumbnails] [--json] [--list] [-q] [--max-inflate BYTES] [--to-end] [-y] INPUT "
       "[PREFIX]"},
      {"--sideways deck.ppt", 2,
       "extractppt: unknown option --sideways\nusage: extractppt [--all] [--thumbnails] [--json] [--list] [-q] "
       "[--max-inflate BYTES] [--to-end] "
       "[-y] INPUT [PREFIX]",
       2},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.arguments);
    const ToolRun tool = run(failure.arguments);
    EXPECT_EQ(tool.exitStatus, failure.exitStatus);
    EXPECT_EQ(tool.error.rfind(failure.lineStart, 0), 0U) << tool.error;
    EXPECT_EQ(std::count(tool.error.begin(), tool.error.end(), '\n'), failure.lines) << tool.error;
  }
  EXPECT_EQ(testing::readFileBytes(scratch.file("self2.jpg")), testing::joined({picture, picture}));
}

// The default mode replaces no file without -y, never the input, and
// reports no picture that did not reach its file in full.
TEST_F(ExtractpptTool, WritesThePicturesOnlyWhereItMay) {
  const auto cjpeg = testing::findProgram("cjpeg");
  if (!cjpeg) GTEST_SKIP() << "needs cjpeg (libjpeg-turbo-progs)";
  testing::writeFileBytes(scratch.file("grey.pgm"), testing::joined({testing::bytesOf("P5 8 8 255\n"), Bytes(64, 90)}));
  ASSERT_EQ(std::system((testing::shellQuoted(*cjpeg) + " -outfile " + testing::shellQuoted(scratch.file("p1.jpg")) +
                         " " + testing::shellQuoted(scratch.file("grey.pgm")))
                            .c_str()),
            0);
  const Bytes jpeg = testing::readFileBytes(scratch.file("p1.jpg"));
  const Bytes deck = testing::joined({Bytes(100, 7), jpeg, Bytes(100, 7)});
  const Bytes older = testing::bytesOf("an older file");
  const struct {
    const char* name;
    const char* takenBy;  // what stands at deck-1.jpg before: a file, a link to /dev/full, or nothing
    const char* arguments;
    int exitStatus;
    const char* lineStart;  // of standard error, or of the last line of standard output
    bool pictureWritten;    // deck-1.jpg holds the picture afterwards
  } cases[] = {
      {"WritesANewName", "", "deck.ppt", 0, "1 picture written", true},
      {"KeepsAnExistingFile", "file", "deck.ppt", 1,
       "extractppt: 'deck-1.jpg' exists; -y replaces it (nothing written)", false},
      {"ReplacesItWithYes", "file", "-y deck.ppt", 0, "1 picture written", true},
      {"NeverReplacesTheInput", "", "-y p1.jpg p", 1,
       "extractppt: 'p1.jpg' would replace the input; give another PREFIX (nothing written)", false},
      {"ReportsAFileNotWrittenInFull", "full", "-y deck.ppt", 1,
       "extractppt: writing 'deck-1.jpg' failed: No space left on device (0 pictures written before)", false},
      {"ReportsAFolderThatIsMissing", "", "deck.ppt nowhere/deck-", 1,
       "extractppt: cannot create 'nowhere/deck-1.jpg': No such file or directory", false},
      {"ReportsAMissingInput", "", "missing.ppt", 1, "extractppt: cannot open input 'missing.ppt'", false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    testing::writeFileBytes(scratch.file("deck.ppt"), deck);
    std::filesystem::remove(scratch.file("deck-1.jpg"));
    if (std::string_view(test.takenBy) == "file") testing::writeFileBytes(scratch.file("deck-1.jpg"), older);
    if (std::string_view(test.takenBy) == "full") {
      std::filesystem::create_symlink("/dev/full", scratch.file("deck-1.jpg"));
    }
    const ToolRun tool = run(test.arguments);
    EXPECT_EQ(tool.exitStatus, test.exitStatus);
    if (test.exitStatus == 0) {
      EXPECT_EQ(tool.error, "");
      EXPECT_NE(tool.out.find(std::string("\n") + test.lineStart + "\n"), std::string::npos) << tool.out;
    } else {
      EXPECT_EQ(tool.error.rfind(test.lineStart, 0), 0U) << tool.error;
      EXPECT_EQ(std::count(tool.error.begin(), tool.error.end(), '\n'), 1) << tool.error;
      EXPECT_EQ(tool.out, "");
    }
    EXPECT_EQ(testing::readFileBytes(scratch.file("p1.jpg")), jpeg);
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(scratch.file("deck-1.jpg")));
    if (test.pictureWritten) {
      EXPECT_EQ(testing::readFileBytes(scratch.file("deck-1.jpg")), jpeg);
    } else if (std::string_view(test.takenBy) == "file") {
      EXPECT_EQ(testing::readFileBytes(scratch.file("deck-1.jpg")), older);
    } else {
      EXPECT_FALSE(exists);
    }
  }
  // The list of what was written is lost on a full disk: that fails too.
  const std::string fullOutput = "cd " + testing::shellQuoted(scratch.path()) + " && " +
                                 testing::shellQuoted(EXTRACTPPT_TOOL) + " -y deck.ppt >/dev/full 2>/dev/null";
  const int status = std::system(fullOutput.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

// A name the run could give that stands already is refused before the
// search: deck-7.jpg would never be written for one picture, so only the
// check before the search can see it.
TEST_F(ExtractpptTool, RefusesAnExistingNameBeforeTheSearch) {
  const struct {
    const char* standing;  // the file there before the run
    const char* arguments;
    int exitStatus;
    const char* error;
  } cases[] = {
      {"deck-7.jpg", "deck.jpg", 1, "extractppt: 'deck-7.jpg' exists; -y replaces it (nothing written)\n"},
      {"deck-0012.jpg", "deck.jpg", 1, "extractppt: 'deck-0012.jpg' exists; -y replaces it (nothing written)\n"},
      {"sub/deck-2.jpg", "deck.jpg sub/deck-", 1,
       "extractppt: 'sub/deck-2.jpg' exists; -y replaces it (nothing written)\n"},
      {"deck-7.png", "--all deck.jpg", 1, "extractppt: 'deck-7.png' exists; -y replaces it (nothing written)\n"},
      {"deck-7.png", "deck.jpg", 0, ""},  // only JPEGs are written without --all
      {"deck-7.jpg.old", "deck.jpg", 0, ""},
      {"deck-.jpg", "deck.jpg", 0, ""},
      {"deck-x7.jpg", "deck.jpg", 0, ""},
      {"deck-7.jpg", "-y deck.jpg", 0, ""},
      {"deck-7.jpg", "--list deck.jpg", 0, ""},
  };
  testing::writeFileBytes(scratch.file("deck.jpg"), testing::readFileBytes(SMALL_PICTURE));
  std::filesystem::create_directory(scratch.file("sub"));
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.standing) + ", " + test.arguments);
    testing::writeFileBytes(scratch.file(test.standing), testing::bytesOf("an older file"));
    const ToolRun tool = run(test.arguments);
    EXPECT_EQ(tool.exitStatus, test.exitStatus);
    EXPECT_EQ(tool.error, test.error);
    EXPECT_EQ(tool.out.empty(), test.exitStatus != 0) << tool.out;
    EXPECT_EQ(testing::readFileBytes(scratch.file(test.standing)), testing::bytesOf("an older file"));
    std::filesystem::remove(scratch.file(test.standing));
    std::filesystem::remove(scratch.file("deck-1.jpg"));
    std::filesystem::remove(scratch.file("sub/deck-1.jpg"));
  }
}

// A stop while standard input is still searched: the picture written so far
// has no name of its own yet, and goes with the run, its part file too.
TEST_F(ExtractpptTool, StopDuringTheSearchLeavesNoFileBehind) {
  testing::writeFileBytes(scratch.file("a.jpg"), testing::readFileBytes(SMALL_PICTURE));
  // Zeros after the picture, so that the search has told it before the pause.
  const std::string feed = "(cat a.jpg; head -c 20000 /dev/zero; sleep 3) 2>/dev/null";
  const testing::CommandResult result = testing::runCommand(
      "cd " + testing::shellQuoted(scratch.path()) + " && { " + feed + " | " + testing::shellQuoted(EXTRACTPPT_TOOL) +
      " -y - p- 2>err & } && sleep 1 && kill -TERM $! && wait $!; echo $?; cat err");
  EXPECT_EQ(result.output,
            "143\nextractppt: stopped by SIGTERM while searching; the 1 picture written so far is removed\n");
  const std::map<std::string, Bytes> left = testing::filesIn(scratch.path());
  EXPECT_EQ(left.size(), 2U);  // a.jpg and err
  EXPECT_EQ(left.count("a.jpg") + left.count("err"), 2U);
}

#ifdef KESTRIO_HAVE_ZIP_BUILDER
// A name from inside a document never reaches the terminal as it stands: a
// member whose name would set the window title is a damaged ZIP, and its
// warning and its picture's line both name it with the control bytes escaped.
TEST_F(ExtractpptTool, EscapesTheNamesOfMembers) {
  const Bytes jpeg = testing::readFileBytes(SMALL_PICTURE);
  const Bytes damaged = testing::joined({testing::bytesOf("PK\x03\x04"), Bytes(40, 0), jpeg});
  testing::writeFileBytes(scratch.file("deck.pptx"),
                          testing::buildZip({testing::storedMember("deck\x1B]0;owned\x07.zip", damaged)}));
  const ToolRun tool = run("deck.pptx");
  EXPECT_EQ(tool.exitStatus, 0);
  for (const std::string* text : {&tool.out, &tool.error}) {
    EXPECT_EQ(std::count_if(text->begin(), text->end(), [](char c) { return c != '\n' && c >= 0 && c < 0x20; }), 0)
        << *text;
  }
  EXPECT_NE(tool.out.find("deck-1.jpg: 8 x 8, 159 bytes"), std::string::npos) << tool.out;
  // Where containers are read, the member is named; elsewhere the archive is searched as raw bytes.
  if (!tool.error.empty()) {
    EXPECT_EQ(tool.error.rfind("extractppt: warning: 'deck\\x1B]0;owned\\x07.zip' is a damaged ZIP file", 0), 0U)
        << tool.error;
    EXPECT_NE(tool.out.find("from 'deck\\x1B]0;owned\\x07.zip' at offset 44"), std::string::npos) << tool.out;
  }
}
#endif

}  // namespace
}  // namespace kestrio
