// The extractppt tool as a person runs it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "tests/extract/ExtractTestSupport.h"
#include "tests/support/BmpFileWriter.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ToolRun.h"

namespace kestrio {
namespace {

using testing::Bytes;

using testing::ToolRun;

class ExtractpptToolTest : public ::testing::Test {
 protected:
  ToolRun run(const std::string& arguments) { return testing::runTool(EXTRACTPPT_TOOL, scratch.path(), arguments); }

  testing::ScratchFolder scratch;
  const Bytes picture = testing::joined({testing::jfifHeader(), Bytes(30, 0x55)});
};

// --to-end writes the library's files under the library's names.
TEST_F(ExtractpptToolTest, ToEndNamesPicturesAfterTheInputAndListsThem) {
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
TEST_F(ExtractpptToolTest, ReportsEachFailureInOneLine) {
  testing::writeFileBytes(scratch.file("deck.ppt"), testing::joined({picture, picture}));
  std::filesystem::create_directory(scratch.file("taken2.jpg"));
  const struct {
    const char* arguments;
    int exitStatus;
    const char* lineStart;
  } failures[] = {
      {"--to-end missing.ppt", 1, "extractppt: cannot open input 'missing.ppt'"},
      {"--to-end deck.ppt nowhere/p", 1, "extractppt: cannot create 'nowhere/p1.jpg'"},
      {"--to-end deck.ppt taken", 1, "extractppt: cannot create 'taken2.jpg'"},
      {"", 2, "usage: extractppt [--to-end] [-y] INPUT [PREFIX]"},
      {"deck.ppt p extra", 2, "usage: extractppt [--to-end] [-y] INPUT [PREFIX]"},
      {"--sideways deck.ppt", 2, "usage: extractppt [--to-end] [-y] INPUT [PREFIX]"},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.arguments);
    const ToolRun tool = run(failure.arguments);
    EXPECT_EQ(tool.exitStatus, failure.exitStatus);
    EXPECT_EQ(tool.error.rfind(failure.lineStart, 0), 0U) << tool.error;
    EXPECT_EQ(std::count(tool.error.begin(), tool.error.end(), '\n'), 1) << tool.error;
  }
}

}  // namespace
}  // namespace kestrio
