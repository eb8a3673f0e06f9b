/*
 * Formats how far a search has come as one line of text and hands it to a progress line, which
 * exists only when a terminal was given. Without one, update and clear do nothing.
 */
#include "cli/pictures/SearchProgress.h"

#include <string>

namespace kestrio::pictures {

SearchProgress::SearchProgress(std::FILE* terminal, std::uint64_t total)
    : line_(terminal != nullptr ? std::make_unique<cli::ProgressLine>(terminal, 0) : nullptr), total_(total) {}

void SearchProgress::update(std::uint64_t searched, std::size_t pictures) {
  if (!line_) return;
  line_->show([&](double seconds) {
    const double megabytes = static_cast<double>(searched) / 1e6;
    char line[160];
    // A total of 0 stands for an unknown size, so the text then leaves the total out.
    if (total_ > 0) {
      std::snprintf(line, sizeof line, "%.0f of %.0f MB searched, %.0f MB/s, %zu pictures", megabytes,
                    static_cast<double>(total_) / 1e6, megabytes / seconds, pictures);
    } else {
      std::snprintf(line, sizeof line, "%.0f MB searched, %.0f MB/s, %zu pictures", megabytes, megabytes / seconds,
                    pictures);
    }
    return std::string(line);
  });
}

void SearchProgress::clear() {
  if (line_) line_->clear();
}

}  // namespace kestrio::pictures
