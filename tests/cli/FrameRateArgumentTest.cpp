/*
 * Checks how command-line text becomes a frame rate in hundredths, a plain count, or a number of
 * frames for a duration. Each table pairs a text with its exact result, where nullopt means the
 * text is refused. Results are whole numbers, so the cases sit right at the limits of the integer
 * types and at the rounding point.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "cli/FrameRateArgument.h"

namespace kestrio {
namespace {

TEST(FrameRateArgument, ReadsDecimalsExactly) {
  struct Case {
    const char* text;
    // 29.97 is held as 2997, so the largest rate is INT32_MAX hundredths, 21474836.47; a third
    // decimal is refused, not rounded.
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
  // One past INT32_MAX is refused, not wrapped to a negative count.
  EXPECT_EQ(cli::parseCount("2147483648"), std::nullopt);
  EXPECT_EQ(cli::parseCount("-1"), std::nullopt);
}

// --fps and --hold/--fade read one decimal form, ".5" as 0.5 included; at
// 1000 frames per second a duration's frames are its thousandths.
TEST(FrameRateArgument, RatesAndDurationsShareOneDecimalForm) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> hundredths;  // as --fps
    // Zero is a valid duration of 0 frames, though no valid rate.
    std::optional<std::int64_t> frames;      // as --hold at 1000 frames per second
  };
  for (const Case c :
       {Case{"2", 200, 2000}, Case{".5", 50, 500}, Case{"0.5", 50, 500}, Case{"1.25", 125, 1250}, Case{".05", 5, 50},
        Case{"0", std::nullopt, 0}, Case{".0", std::nullopt, 0}, Case{"5.", std::nullopt, std::nullopt},
        Case{".", std::nullopt, std::nullopt}, Case{"", std::nullopt, std::nullopt},
        Case{"-1", std::nullopt, std::nullopt}, Case{"+1", std::nullopt, std::nullopt},
        Case{"1e1", std::nullopt, std::nullopt}, Case{"1,5", std::nullopt, std::nullopt},
        Case{" 1", std::nullopt, std::nullopt}, Case{"1..5", std::nullopt, std::nullopt}}) {
    EXPECT_EQ(cli::parseFramesPerSecond(c.text), c.hundredths) << "--fps \"" << c.text << '"';
    EXPECT_EQ(cli::parseFrameCountForSeconds(c.text, 100000), c.frames) << "--hold \"" << c.text << '"';
  }
}

TEST(FrameRateArgument, CountsFramesForSecondsExactly) {
  struct Case {
    const char* text;
    std::int32_t rateHundredths;
    // nullopt refuses the text, while kTooManyFrames answers a well-formed duration whose product
    // is too large. 1844674408 s at a million frames per second is 1844674408000 thousandths times
    // 100000000 hundredths, which wrapped to 64 bits would leave 62904483840, a believable 629045
    // frames.
    std::optional<std::int64_t> frames;
  };
  for (const Case c :
       {Case{"3", 2500, 75}, Case{"1.5", 2997, 45}, Case{"0.02", 2500, 1}, Case{"0.019", 2500, 0},
        Case{"2147483647.999", 1, 21474836}, Case{"1.", 2500, std::nullopt}, Case{"1.2345", 2500, std::nullopt},
        Case{"2147483648", 2500, std::nullopt},
        // Products past 64 bits are no video's, never a wrapped count.
        Case{"92233720.369", 100000000, cli::kTooManyFrames}, Case{"92233720.368", 100000000, 92233720368000},
        Case{"2000000000", 100000000, cli::kTooManyFrames}, Case{"1844674408", 100000000, cli::kTooManyFrames}}) {
    EXPECT_EQ(cli::parseFrameCountForSeconds(c.text, c.rateHundredths), c.frames)
        << '"' << c.text << "\" at " << c.rateHundredths;
  }
}

}  // namespace
}  // namespace kestrio
