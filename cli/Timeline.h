#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "conversion/FramePlan.h"

namespace kestrio::cli {

// A slideshow's timeline: its entries in order, each with its own hold and
// fade in frames.
struct Timeline {
  std::vector<std::string> names;
  std::vector<HoldAndFade> times;
};

// Reads bmp2avi's timeline format: one entry a line, PATH, PATH<TAB>HOLD or
// PATH<TAB>HOLD<TAB>FADE in seconds (decimals exact, as --hold takes them),
// an empty or missing field taken from `defaults`; lines starting with #
// and blank lines skipped, CR LF read as LF. A bad field gives the error
// text, naming its line.
std::variant<Timeline, std::string> readTimeline(std::FILE* in, std::int32_t rateHundredths, HoldAndFade defaults);

// `text` seconds as frames at the rate, the at most one decimal reading the
// tool has; nullopt, with `why` set, where it is no duration or more frames
// than a video holds.
std::optional<std::int32_t> secondsAsFrames(std::string_view text, std::int32_t rateHundredths, std::string& why);

}  // namespace kestrio::cli
