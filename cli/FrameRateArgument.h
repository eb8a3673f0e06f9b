#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrio::cli {

// A decimal such as "25", "1.5" or ".5" (no sign, no exponent, no "25.")
// with at most `places` decimals, read exactly as a whole number of
// 10^-places units; nullopt for anything else or a whole part above
// `maxWhole`. The one reading of every decimal the tools take.
std::optional<std::int64_t> parseDecimal(std::string_view text, int places, std::int64_t maxWhole);

// A frames-per-second text such as "25" or "29.97" as hundredths, read as an
// exact decimal (29.97 is 2997, never 2996). Nullopt for anything that is not
// a positive number with at most two decimals that fits 32 bits.
std::optional<std::int32_t> parseFramesPerSecond(std::string_view text);

// A plain non-negative decimal integer that fits 32 bits.
std::optional<std::int32_t> parseCount(std::string_view text);

// A count of frames past 64 bits, which no video holds.
inline constexpr std::int64_t kTooManyFrames = INT64_MAX;

// A duration such as "3", "1.5" or ".5" seconds (at most three decimals, read
// exactly) as a count of frames at the rate, to the nearest frame, or
// kTooManyFrames where that count passes 64 bits.
std::optional<std::int64_t> parseFrameCountForSeconds(std::string_view text, std::int32_t rateHundredths);

}  // namespace kestrio::cli
