#include <gtest/gtest.h>

#include "tests/avi/ConversionFixture.h"
#include "tests/support/Processes.h"

namespace kestrio {
namespace {

using testing::runCommand;
using testing::shellQuoted;

class Tool : public testing::ConversionFixture {
 protected:
  testing::CommandResult run(const std::string& arguments) {
    return runCommand(shellQuoted(BMP2AVI_TOOL_PATH) + " " + arguments + " 2>&1");
  }
};

TEST_F(Tool, SummarisesWhatItWrote) {
  const std::string list = writeList({solidImage("a.bmp", 4, 2, 0x123456), path("a.bmp")});
  const auto result = run("--fps 29.97 --in-between 3 " + shellQuoted(list) + " " + shellQuoted(path("out.avi")));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, path("out.avi") + ": 4 frames, 4 x 2, 89.91 frames per second, " +
                               std::to_string(testing::readFileBytes(path("out.avi")).size()) + " bytes\n");
}

TEST_F(Tool, EveryFailureGetsOneClearLine) {
  const std::string list = writeList({solidImage("a.bmp", 1, 1, 0)});
  const std::string missing = writeList({path("missing.bmp")}, "missing.txt");
  struct Case {
    const char* name;
    std::string arguments;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {"no arguments", "", "give the image list and the output file"},
           {"three decimals", "--fps 29.975 l o", "--fps takes a positive number with at most two decimals"},
           {"zero rate", "--rate-hundredths 0 l o", "--rate-hundredths takes a positive whole number"},
           {"two rates", "--fps 1 --rate-hundredths 100 l o", "give the rate once"},
           {"unknown option", "--speed 3 l o", "unknown option --speed"},
           {"missing list", shellQuoted(path("nope.txt")) + " " + shellQuoted(path("o.avi")), "cannot read the image list"},
           {"missing folder", shellQuoted(list) + " " + shellQuoted(path("no/o.avi")), "cannot create"},
           {"full disk", shellQuoted(list) + " /dev/full", "writing /dev/full failed (is the disk full?)"},
           {"too large", "--in-between 2000000000 " + shellQuoted(writeList({path("a.bmp"), path("a.bmp")}, "two.txt")) + " o.avi",
            "o.avi would be larger than 2048 MiB"}}) {
    SCOPED_TRACE(c.name);
    const auto result = run(c.arguments);
    EXPECT_NE(result.exitStatus, 0);
    EXPECT_NE(result.output.find("bmp2avi: " + c.message), std::string::npos) << result.output;
  }
  const auto warned = run(shellQuoted(missing) + " " + shellQuoted(path("w.avi")));
  EXPECT_EQ(warned.exitStatus, 0);
  EXPECT_NE(warned.output.find("warning: entry 1 \"" + path("missing.bmp") + "\" is not a readable BMP file"), std::string::npos)
      << warned.output;
}

TEST_F(Tool, HelpExplainsTheOptionsAndLimits) {
  const auto result = run("--help");
  EXPECT_EQ(result.exitStatus, 0);
  for (const char* topic : {"--fps", "--rate-hundredths", "--in-between", "2048 MiB", "1, 4, 8, 16, 24 or 32", "999"}) {
    EXPECT_NE(result.output.find(topic), std::string::npos) << topic;
  }
}

}  // namespace
}  // namespace kestrio
