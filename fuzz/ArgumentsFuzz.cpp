// Bytes become the text of an argument, read by every decimal reader the
// tools have: each must agree with a reading of its own grammar in 128-bit
// arithmetic, which cannot wrap, and a count of frames for a duration must be
// the exact product to the nearest frame or the count that no video holds.
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "cli/FrameRateArgument.h"
#include "fuzz/FuzzSupport.h"

using kestrio::fuzzing::require;
namespace cli = kestrio::cli;

namespace {

__extension__ typedef __int128 Wide;  // wider than any product here
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

bool allDigits(std::string_view text) { return text.find_first_not_of("0123456789") == std::string_view::npos; }

// Digits, an optional point and 1 to `places` digits after it; something on
// one side of the point at least.
std::optional<Wide> decimal(std::string_view text, int places, std::int64_t maxWhole) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const bool pointed = point != std::string_view::npos;
  const std::string_view decimals = pointed ? text.substr(point + 1) : std::string_view{};
  if (!allDigits(whole) || !allDigits(decimals)) return std::nullopt;
  if (pointed ? decimals.empty() || decimals.size() > static_cast<std::size_t>(places) : whole.empty()) {
    return std::nullopt;
  }
  Wide value = 0;
  for (char c : whole) {
    value = value * 10 + (c - '0');
    if (value > maxWhole) return std::nullopt;
  }
  for (int i = 0; i < places; ++i) {
    value = value * 10 + (static_cast<std::size_t>(i) < decimals.size() ? decimals[i] - '0' : 0);
  }
  return value;
}

template <typename Got>
void same(const std::optional<Got>& got, const std::optional<Wide>& expected, const char* what) {
  require(got.has_value() == expected.has_value(), what);
  if (got) require(Wide{*got} == *expected, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const int places : {0, 2, 3}) {
    for (const std::int64_t maxWhole : {std::int64_t{0}, std::int64_t{99}, kInt32Max / 100, kInt32Max}) {
      same(cli::parseDecimal(text, places, maxWhole), decimal(text, places, maxWhole), "a decimal reads exactly");
    }
  }
  std::optional<Wide> count = text.empty() || !allDigits(text) ? std::nullopt : decimal(text, 0, kInt32Max);
  same(cli::parseCount(text), count, "a count is digits within 32 bits");
  std::optional<Wide> rate = decimal(text, 2, kInt32Max / 100);
  if (rate && (*rate <= 0 || *rate > kInt32Max)) rate.reset();
  same(cli::parseFramesPerSecond(text), rate, "a rate is positive hundredths within 32 bits");

  // A duration: the rate in the first four bytes, the seconds after them.
  if (size < 4) return 0;
  std::int32_t hundredths;
  std::memcpy(&hundredths, data, 4);
  const std::string_view seconds = text.substr(4);
  std::optional<Wide> frames = decimal(seconds, 3, kInt32Max);
  if (frames && hundredths <= 0) frames.reset();
  if (frames) {
    const Wide product = *frames * hundredths + 50000;
    frames = product > std::numeric_limits<std::int64_t>::max() ? Wide{cli::kTooManyFrames} : product / 100000;
  }
  same(cli::parseFrameCountForSeconds(seconds, hundredths), frames,
       "a duration is the exact count of frames, to the nearest");
  return 0;
}
