#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "cli/FrameRateArgument.h"

namespace kestrio {
namespace {

TEST(FrameRateArgument, ReadsDecimalsExactly) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> hundredths;
  };
  for (const Case c :
       {Case{"25", 2500}, Case{"29.97", 2997}, Case{"0.01", 1}, Case{".5", 50}, Case{"7.5", 750},
        Case{"21474836.47", INT32_MAX}, Case{"21474836.48", std::nullopt}, Case{"99999999999", std::nullopt},
        Case{"0", std::nullopt}, Case{"0.00", std::nullopt}, Case{"-25", std::nullopt}, Case{"29.975", std::nullopt},
        Case{"25.", std::nullopt}, Case{".", std::nullopt}, Case{"", std::nullopt}, Case{"2,5", std::nullopt},
        Case{"1e3", std::nullopt}, Case{" 25", std::nullopt}, Case{"25fps", std::nullopt}}) {
    EXPECT_EQ(cli::parseFramesPerSecond(c.text), c.hundredths) << '"' << c.text << '"';
  }
  EXPECT_EQ(cli::parseCount("10"), 10);
  EXPECT_EQ(cli::parseCount("2147483647"), INT32_MAX);
  EXPECT_EQ(cli::parseCount("2147483648"), std::nullopt);
  EXPECT_EQ(cli::parseCount("-1"), std::nullopt);
}

}  // namespace
}  // namespace kestrio
