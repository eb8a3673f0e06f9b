#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bitmap/BmpRowReader.h"
#include "bitmap/ByteSource.h"
#include "conversion/RowSource.h"

namespace kestrio {

// Opens an entry's bytes by its name; the conversion's default takes names
// as narrow paths of files.
using ImageOpener = std::function<std::unique_ptr<ByteSource>(const std::string& name)>;
// Told of an entry, by its place in the list, that the reader refuses:
// once for each such entry, with the verdict and the facts it rests on.
using RefusedEntry = std::function<void(std::size_t entry, const BmpReport& report)>;
// Makes an entry's image from its opened reader, for a frame of that size
// (fitted to it, say), instead of taking the entry's rows as they are.
using ImageMaker = std::function<MadeImage(BmpRowReader& reader, FrameSize frame)>;

// An entry's frame rows, with the reader's verdict on its file.
struct EntryRows {
  std::unique_ptr<RowSource> rows;
  BmpReport report;
};

// The entries of one conversion, opened by their place in the list, so that
// every refusal is told once whatever reads the entry, and an entry opened
// early (the first, for the frame size) is not opened again.
class ImageEntries {
 public:
  ImageEntries(const std::vector<std::string>& names, ImageOpener opener, RefusedEntry refused, ImageMaker maker = {});

  const std::string& name(std::size_t entry) const { return names_[entry]; }
  std::size_t count() const { return names_.size(); }

  // The entry's reader, its verdict told.
  BmpRowReader open(std::size_t entry);
  // The entry's rows for a frame of that size: read from its file, or from
  // the image that the maker made of it.
  EntryRows rows(std::size_t entry, FrameSize frame);
  // Keeps an opened reader for the next open of the same entry.
  void keep(std::size_t entry, BmpRowReader reader);
  // Tells the verdict of a reader read for another entry of the same name.
  void note(std::size_t entry, const BmpReport& report);
  // Refusals from now on wait, in their order, until the hold ends: told
  // then, or never.
  void holdRefusals();
  void endHold(bool tell);

 private:
  const std::vector<std::string>& names_;
  ImageOpener opener_;
  RefusedEntry refused_;
  ImageMaker maker_;
  std::vector<bool> told_;
  std::size_t keptEntry_ = 0;
  std::optional<BmpRowReader> kept_;
  bool holding_ = false;
  std::vector<std::pair<std::size_t, BmpReport>> held_;
};

}  // namespace kestrio
