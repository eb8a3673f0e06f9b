// Whole AVI files, compared with checksums recorded from the first, plain
// implementation: any change made for speed must leave every byte as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "tests/conversion/ConversionFixture.h"
#include "tests/support/Checksum.h"

namespace kestrio {
namespace {

using testing::BmpLayout;
using testing::patterned;
using testing::withMasks;
using Bytes = std::vector<std::uint8_t>;

Bytes encoded(const BmpLayout& layout) { return testing::encodeBmp(layout); }

// The file as it would be if it ended after `keep` bytes.
Bytes cut(Bytes bytes, std::size_t keep) {
  bytes.resize(std::min(keep, bytes.size()));
  return bytes;
}

// One list entry: a file of these bytes, a file that does not exist
// (no bytes), or a blank line (no name).
struct Entry {
  std::string name;
  std::optional<Bytes> bytes;
};

struct GoldenCase {
  const char* label;
  std::vector<Entry> entries;
  std::int32_t rateHundredths;
  std::int32_t inBetween;
  std::uint64_t fileBytes;
  std::uint64_t checksum;
};

constexpr std::int32_t kW = 37, kH = 23;  // odd, so every depth pads its rows
constexpr std::size_t kHeaders = 54;

std::vector<GoldenCase> goldenCases() {
  BmpLayout shortPalette = patterned(kW, kH, 8, 5);
  shortPalette.palette.resize(100);  // indices past it read black
  BmpLayout longInfo = patterned(kW, kH, 8, 10);
  longInfo.infoSize = 124;
  BmpLayout gap = patterned(kW, kH, 4, 11);
  gap.offBits = static_cast<std::int32_t>(kHeaders + 64 + 10);

  // Wider than one read piece, so that rows are read in several.
  constexpr std::int32_t kWide = 22001;
  return {
      {"every depth",
       {{"24.bmp", encoded(patterned(kW, kH, 24, 1))},
        {"1.bmp", encoded(patterned(kW, kH, 1, 2))},
        {"4.bmp", encoded(patterned(kW, kH, 4, 3))},
        {"8.bmp", encoded(patterned(kW, kH, 8, 4))},
        {"8-short-palette.bmp", encoded(shortPalette)},
        {"16.bmp", encoded(patterned(kW, kH, 16, 6))},
        {"16-565.bmp", encoded(withMasks(patterned(kW, kH, 16, 7), 0xF800, 0x07E0, 0x001F))},
        {"16-444.bmp", encoded(withMasks(patterned(kW, kH, 16, 8), 0x0F00, 0x00F0, 0x000F))},
        {"32.bmp", encoded(patterned(kW, kH, 32, 9))},
        {"8-info-124.bmp", encoded(longInfo)},
        {"4-gap.bmp", encoded(gap)}},
       2500,
       0,
       28832,
       0x9627A629EF543BBDu},
      {"files that end early",
       {{"24.bmp", encoded(patterned(kW, kH, 24, 1))},
        {"24-mid-pixel.bmp", cut(encoded(patterned(kW, kH, 24, 2)), kHeaders + 112 * 5 + 50)},
        {"24-last-padding.bmp", cut(encoded(patterned(kW, kH, 24, 3)), kHeaders + 112 * kH - 1)},
        {"32-mid-pixel.bmp", cut(encoded(patterned(kW, kH, 32, 4)), kHeaders + 148 * 7 + 6)},
        {"16-odd-byte.bmp", cut(encoded(patterned(kW, kH, 16, 5)), kHeaders + 76 * 4 + 33)},
        {"16-in-masks.bmp", cut(encoded(withMasks(patterned(kW, kH, 16, 6), 0xF800, 0x07E0, 0x001F)), kHeaders + 6)},
        {"16-565-row.bmp",
         cut(encoded(withMasks(patterned(kW, kH, 16, 7), 0xF800, 0x07E0, 0x001F)), kHeaders + 12 + 76 * 9 + 20)},
        {"8-mid-row.bmp", cut(encoded(patterned(kW, kH, 8, 8)), kHeaders + 1024 + 40 * 9 + 17)},
        {"8-in-palette.bmp", cut(encoded(patterned(kW, kH, 8, 9)), kHeaders + 500)},
        {"4-mid-row.bmp", cut(encoded(patterned(kW, kH, 4, 10)), kHeaders + 64 + 20 * 3 + 7)},
        {"1-mid-row.bmp", cut(encoded(patterned(kW, kH, 1, 11)), kHeaders + 8 + 8 * 10 + 3)},
        {"1-no-rows.bmp", cut(encoded(patterned(kW, kH, 1, 12)), kHeaders + 8)},
        {"24-in-headers.bmp", cut(encoded(patterned(kW, kH, 24, 13)), 30)}},
       2500,
       0,
       34032,
       0x4EF746CC378E33F0u},
      {"images of other sizes and entries that are not images",
       {{"24.bmp", encoded(patterned(kW, kH, 24, 1))},
        {"larger.bmp", encoded(patterned(50, 30, 24, 2))},
        {"smaller.bmp", encoded(patterned(20, 11, 8, 3))},
        {"taller.bmp", encoded(patterned(kW, 40, 32, 4))},
        {"wider-shorter.bmp", encoded(patterned(60, 5, 1, 5))},
        {"missing.bmp", std::nullopt},
        {"", std::nullopt},
        {"text.bmp", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'b', 'm', 'p'}}},
       1000,
       0,
       21032,
       0x2FBB81812EA29C4Cu},
      {"in-between frames",
       {{"24.bmp", encoded(patterned(kW, kH, 24, 1))},
        {"8.bmp", encoded(patterned(kW, kH, 8, 2))},
        {"16-smaller.bmp", encoded(patterned(20, 11, 16, 3))},
        {"32-larger.bmp", encoded(patterned(50, 30, 32, 4))},
        {"missing.bmp", std::nullopt},
        {"24-cut.bmp", cut(encoded(patterned(kW, kH, 24, 5)), kHeaders + 112 * 11 + 7)},
        {"1.bmp", encoded(patterned(kW, kH, 1, 6))}},
       2997,
       5,
       80832,
       0x4382648E6DD4CA1Du},
      {"in-between frames of a frame large enough for a blend table",
       {{"24.bmp", encoded(patterned(200, 120, 24, 1))},
        {"32-narrower.bmp", encoded(patterned(150, 120, 32, 2))},
        {"8-shorter.bmp", encoded(patterned(200, 70, 8, 3))},
        {"24-larger.bmp", encoded(patterned(260, 130, 24, 4))},
        {"16-cut.bmp", cut(encoded(patterned(200, 120, 16, 5)), kHeaders + 400 * 50 + 77)}},
       2500,
       4,
       1224640,
       0x802AA399F0865234u},
      {"rows longer than a read piece",
       {{"24.bmp", encoded(patterned(kWide, 2, 24, 1))},
        {"24-cut.bmp", cut(encoded(patterned(kWide, 2, 24, 2)), kHeaders + 66004 + 65532 + 100)},
        {"32-cut.bmp", cut(encoded(patterned(kWide, 2, 32, 3)), kHeaders + 88004 + 70001)},
        {"8-cut.bmp", cut(encoded(patterned(70000, 2, 8, 4)), kHeaders + 1024 + 70000 + 65540)},
        {"16-cut.bmp", cut(encoded(patterned(40000, 2, 16, 5)), kHeaders + 80000 + 65535)},
        {"4.bmp", encoded(patterned(140001, 1, 4, 6))},
        {"1-cut.bmp", cut(encoded(patterned(600000, 1, 1, 7)), kHeaders + 8 + 70001)}},
       2500,
       3,
       2508840,
       0x2C36E0511CA013A8u},
  };
}

class GoldenConversion : public testing::ConversionFixture {};

TEST_F(GoldenConversion, WritesTheRecordedFiles) {
  for (const GoldenCase& golden : goldenCases()) {
    SCOPED_TRACE(golden.label);
    std::vector<std::string> lines;
    for (const Entry& entry : golden.entries) {
      if (entry.name.empty()) {
        lines.emplace_back();
        continue;
      }
      if (entry.bytes) testing::writeFileBytes(path(entry.name), *entry.bytes);
      lines.push_back(path(entry.name));
    }
    const std::string list = writeList(lines);
    const ConversionOutcome outcome = convert(list, path("golden.avi"), golden.rateHundredths, golden.inBetween);
    ASSERT_EQ(outcome.result, ConversionResult::written);
    const Bytes avi = testing::readFileBytes(path("golden.avi"));
    char recorded[64];
    std::snprintf(recorded, sizeof recorded, "%zu, 0x%016llXu", avi.size(),
                  static_cast<unsigned long long>(testing::fnv1a64(avi)));
    EXPECT_EQ(avi.size(), golden.fileBytes) << recorded;
    EXPECT_EQ(testing::fnv1a64(avi), golden.checksum) << recorded;
  }
}

}  // namespace
}  // namespace kestrio
