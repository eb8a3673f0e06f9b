/*
 * Redraws one terminal line in place: update turns frame counts into text, and show decides
 * whether a drawing is due before asking for that text. shown_ records whether a line is standing,
 * so clear writes nothing otherwise.
 */
#include "cli/ProgressLine.h"

namespace kestrio::cli {
namespace {

constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

}  // namespace

ProgressLine::ProgressLine(std::FILE* terminal, std::uint64_t bytesPerFrame)
    : terminal_(terminal), bytesPerFrame_(bytesPerFrame), start_(Clock::now()), lastShown_(start_) {}

ProgressLine::~ProgressLine() { clear(); }

void ProgressLine::clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", terminal_);  // back to the line's start, cleared
  std::fflush(terminal_);
  shown_ = false;
}

void ProgressLine::show(const std::function<std::string(double seconds)>& text) {
  const Clock::time_point now = Clock::now();
  // After the first second, a standing line is redrawn at most every 200 ms; one taken away by
  // clear returns at the next call.
  if (now - start_ < kQuietStart || (shown_ && now - lastShown_ < kRedrawEvery)) return;
  lastShown_ = now;
  shown_ = true;
  const std::string line = text(std::chrono::duration<double>(now - start_).count());
  std::fprintf(terminal_, "\r\033[K%s", line.c_str());
  std::fflush(terminal_);
}

void ProgressLine::update(std::int32_t framesDone, std::int32_t frameCount) {
  if (framesDone >= frameCount) return;  // the summary follows at once
  show([&](double seconds) {
    // show runs this only once a second has passed, so seconds is never zero here.
    const double megabytesPerSecond =
        static_cast<double>(framesDone) * static_cast<double>(bytesPerFrame_) / seconds / 1e6;
    // At the average pace so far: 100 of 400 frames in 10 s leave 10 / 100 * 300 = 30 s, shown as
    // 0:30.
    const double secondsLeft = seconds / framesDone * (frameCount - framesDone);
    const auto left = static_cast<long long>(secondsLeft + 0.5);
    char line[128];
    std::snprintf(line, sizeof line, "frame %d of %d, %.0f MB/s, %lld:%02lld left", framesDone, frameCount,
                  megabytesPerSecond, left / 60, left % 60);
    return std::string(line);
  });
}

}  // namespace kestrio::cli
