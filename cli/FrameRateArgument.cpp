/*
 * Parses counts, frame rates and durations from text without floating point. parseDecimal scales a
 * decimal to a whole number, which the rate and duration parsers build on. Signs, spaces and other
 * stray characters give nullopt.
 */
#include "cli/FrameRateArgument.h"

#include <limits>

namespace kestrio::cli {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::int32_t> parseCount(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (!isDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked after each digit, so the 64-bit value never grows far past 32 bits before it is
    // refused.
    if (value > kMax) return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// The result is the number times ten to the power of `places`: with two places, "29.97" gives 2997
// and ".5" gives 50. Surplus decimals are refused, not rounded.
std::optional<std::int64_t> parseDecimal(std::string_view text, int places, std::int64_t maxWhole) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view decimals = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  if (decimals.size() > static_cast<std::size_t>(places) || (whole.empty() && decimals.empty())) return std::nullopt;
  if (point != std::string_view::npos && decimals.empty()) return std::nullopt;  // "25."
  std::int64_t value = 0;
  for (char c : whole) {
    if (!isDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > maxWhole) return std::nullopt;
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(places); ++i) {
    // Missing decimals count as zeros, so "25" with two places becomes 2500.
    const char c = i < decimals.size() ? decimals[i] : '0';
    if (!isDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<std::int32_t> parseFramesPerSecond(std::string_view text) {
  const std::optional<std::int64_t> hundredths = parseDecimal(text, 2, kMax / 100);
  // The limit on the whole part still lets "21474836.48" through, one hundredth past 32 bits,
  // hence the second check against kMax.
  if (!hundredths || *hundredths <= 0 || *hundredths > kMax) return std::nullopt;
  return static_cast<std::int32_t>(*hundredths);
}

std::optional<std::int64_t> parseFrameCountForSeconds(std::string_view text, std::int32_t rateHundredths) {
  const std::optional<std::int64_t> thousandths = parseDecimal(text, 3, kMax);  // far beyond any video
  if (!thousandths || rateHundredths <= 0) return std::nullopt;
  // Seconds times frames per second, both exact: thousandths × hundredths
  // over 100000, to the nearest frame. The product may pass 64 bits (2^41
  // thousandths times 2^31 hundredths): such a count is no video's.
  if (*thousandths > (std::numeric_limits<std::int64_t>::max() - 50000) / rateHundredths) return kTooManyFrames;
  // Adding half the divisor rounds to nearest: "2.5" at 2997 is 7492500, or 74.925 frames, and
  // gives 75.
  return (*thousandths * rateHundredths + 50000) / 100000;
}

}  // namespace kestrio::cli
