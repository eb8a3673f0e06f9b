#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "cli/AudioLength.h"

namespace kestrio {
namespace {

using Holds = std::optional<std::vector<std::int32_t>>;

// The fewest frames that hold the music, less the fades, spread so that no
// two holds differ by more than a frame and the longer ones are spaced out.
TEST(AudioLength, SpreadsTheHoldsEvenlyOverTheMusic) {
  struct Case {
    std::uint64_t samples;
    std::uint32_t rate, micros;
    std::size_t images;
    std::int32_t fade;
    Holds holds;
  };
  for (const Case& c : {
           Case{100000, 44100, 40000, 3, 0, std::vector<std::int32_t>{19, 19, 19}},  // 57 frames
           Case{100000, 44100, 40000, 3, 5, std::vector<std::int32_t>{15, 16, 16}},  // 57 - 10
           Case{98784, 44100, 40000, 1, 0, std::vector<std::int32_t>{56}},           // 56 frames exactly
           Case{98785, 44100, 40000, 1, 0, std::vector<std::int32_t>{57}},           // one sample more
           Case{30429, 48000, 33366, 4, 3, std::vector<std::int32_t>{2, 3, 2, 3}},   // 19 - 9 over 4
           Case{10, 44100, 40000, 1, 0, std::vector<std::int32_t>{1}},               // under a frame: one
           Case{100000, 44100, 40000, 30, 1, std::nullopt},                          // 57 < 29 fades + 30
           Case{100000, 44100, 40000, 0, 0, std::nullopt},
           Case{std::uint64_t{1} << 40, 1, 1, 1, 0, std::nullopt},  // more frames than a file holds
       }) {
    SCOPED_TRACE(std::to_string(c.samples) + " samples at " + std::to_string(c.rate) + " Hz over " +
                 std::to_string(c.images) + " images");
    EXPECT_EQ(cli::holdsForAudio(c.samples, c.rate, c.micros, c.images, c.fade), c.holds);
  }
}

}  // namespace
}  // namespace kestrio
