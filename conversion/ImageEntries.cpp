#include "conversion/ImageEntries.h"

#include <utility>

namespace kestrio {

ImageEntries::ImageEntries(const std::vector<std::string>& names, ImageOpener opener, RefusedEntry refused,
                           ImageMaker maker)
    : names_(names),
      opener_(std::move(opener)),
      refused_(std::move(refused)),
      maker_(std::move(maker)),
      told_(names.size(), false) {}

BmpRowReader ImageEntries::open(std::size_t entry) {
  if (kept_ && keptEntry_ == entry) {
    BmpRowReader reader = std::move(*kept_);
    kept_.reset();
    return reader;
  }
  const char* path = names_[entry].c_str();
  BmpRowReader reader(opener_ ? opener_(names_[entry]) : openBmpFile(path));
  note(entry, reader.report());
  return reader;
}

EntryRows ImageEntries::rows(std::size_t entry, FrameSize frame) {
  BmpRowReader reader = open(entry);
  const BmpReport report = reader.report();
  if (maker_) return {std::make_unique<MadeImageRows>(maker_(reader, frame)), report};
  return {std::make_unique<BmpEntryRows>(std::move(reader)), report};
}

void ImageEntries::keep(std::size_t entry, BmpRowReader reader) {
  keptEntry_ = entry;
  kept_.emplace(std::move(reader));
}

void ImageEntries::note(std::size_t entry, const BmpReport& report) {
  // A read the system failed says nothing of the file: the conversion stops.
  if (report.accepted() || report.fault != BmpFault::none || told_[entry]) return;
  told_[entry] = true;
  if (holding_) {
    held_.emplace_back(entry, report);
  } else if (refused_) {
    refused_(entry, report);
  }
}

void ImageEntries::holdRefusals() { holding_ = true; }

void ImageEntries::endHold(bool tell) {
  holding_ = false;
  if (tell && refused_) {
    for (const auto& [entry, report] : held_) refused_(entry, report);
  }
  held_.clear();
}

}  // namespace kestrio
