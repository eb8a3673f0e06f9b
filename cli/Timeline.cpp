/*
 * Reads a timeline of tab-separated lines into two parallel lists, names and times. readTimeline
 * starts each line from the default hold and fade and overwrites those that the line gives, turned
 * into frames by secondsAsFrames. The first bad field ends the reading with a message in place of
 * the timeline.
 */
#include "cli/Timeline.h"

#include <limits>
#include <string_view>

#include "cli/FrameRateArgument.h"

namespace kestrio::cli {
namespace {

// The next line without its line feed (or CR LF); false at the end.
bool readLine(std::FILE* in, std::string& line) {
  line.clear();
  int c = 0;
  while ((c = std::getc(in)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  // A last line without a line feed still counts, but a final line feed adds no empty line.
  if (c == EOF && line.empty()) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool blank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

}  // namespace

std::optional<std::int32_t> secondsAsFrames(std::string_view text, std::int32_t rateHundredths, std::string& why) {
  const std::optional<std::int64_t> frames = parseFrameCountForSeconds(text, rateHundredths);
  if (!frames) {
    why = "takes seconds with at most three decimals, such as 3 or 1.5, not \"" + std::string(text) + "\"";
    return std::nullopt;
  }
  if (*frames >= std::numeric_limits<std::int32_t>::max()) {
    why = std::string(text) + " is more frames than a video holds at this rate (at most 2147483646)";
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*frames);
}

std::variant<Timeline, std::string> readTimeline(std::FILE* in, std::int32_t rateHundredths, HoldAndFade defaults) {
  Timeline timeline;
  std::string line;
  for (std::uint64_t number = 1; readLine(in, line); ++number) {
    // Skipped lines still raise the number, so messages match the file's own lines.
    if (blank(line) || line[0] == '#') continue;
    std::string_view rest(line);
    const std::size_t pathEnd = rest.find('\t');
    HoldAndFade time = defaults;
    std::string_view fields = pathEnd == std::string_view::npos ? std::string_view() : rest.substr(pathEnd + 1);
    const char* names[] = {"hold", "fade"};
    // An empty field keeps its default: PATH, two tabs and 2 sets only the fade. A hold of 0
    // becomes one frame, while a fade may stay 0.
    std::int32_t* values[] = {&time.holdFrames, &time.fadeFrames};
    for (int k = 0; k < 2 && pathEnd != std::string_view::npos; ++k) {
      const std::size_t end = fields.find('\t');
      const std::string_view field = fields.substr(0, end);
      fields = end == std::string_view::npos ? std::string_view() : fields.substr(end + 1);
      if (!field.empty()) {
        std::string why;
        const std::optional<std::int32_t> frames = secondsAsFrames(field, rateHundredths, why);
        if (!frames) return "line " + std::to_string(number) + " of the timeline: its " + names[k] + " " + why;
        *values[k] = k == 0 ? std::max(*frames, 1) : *frames;
      }
      if (end == std::string_view::npos) break;
      // A tab after the fade is refused even with nothing behind it.
      if (k == 1) {
        return "line " + std::to_string(number) +
               " of the timeline has more than three fields; give PATH, PATH<TAB>HOLD or PATH<TAB>HOLD<TAB>FADE";
      }
    }
    timeline.names.emplace_back(rest.substr(0, pathEnd));
    timeline.times.push_back(time);
  }
  // getc gives EOF for a failed read too, so without this check a timeline cut short would pass as
  // whole.
  if (std::ferror(in)) return std::string("reading the timeline failed");
  return timeline;
}

}  // namespace kestrio::cli
