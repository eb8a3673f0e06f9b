#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace kestrio::cli {

// One self-updating line on a terminal for a job that runs longer than about
// a second: frames done of all, the write rate and the time left. Cleared
// when the job ends.
class ProgressLine {
 public:
  ProgressLine(std::FILE* terminal, std::uint64_t bytesPerFrame);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine();

  void update(std::int32_t framesDone, std::int32_t frameCount);
  // Draws the line that `text` makes of the seconds since the start, when
  // one is due; for jobs counted otherwise than in frames.
  void show(const std::function<std::string(double seconds)>& text);
  // Takes the line away, so that a message can stand on its own; the next
  // update draws it again.
  void clear();

 private:
  using Clock = std::chrono::steady_clock;
  std::FILE* terminal_;
  std::uint64_t bytesPerFrame_;
  Clock::time_point start_;
  Clock::time_point lastShown_;
  bool shown_ = false;
};

}  // namespace kestrio::cli
