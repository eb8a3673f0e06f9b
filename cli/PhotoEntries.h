#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "bitmap/ByteSource.h"
#include "bitmap/FrameSize.h"
#include "conversion/ImageEntries.h"
#include "photos/Photo.h"

namespace kestrio::cli {

// bmp2avi's entries, each recognised by its content: a photo is decoded
// upright in sRGB by the photos room and handed to the conversion as the
// 24-bit image it then is, so it takes every path a BMP takes (the frame
// size, the corner, --fit, the fades); anything else is read as a BMP file.
class PhotoEntries {
 public:
  // `request` says how photos are decoded; its frame, where it names one,
  // is the video's, and otherwise the first entry's size becomes it (for
  // the decode's size hint where `fitted`, and for the misfit note).
  PhotoEntries(photos::PhotoRequest request, bool fitted);

  // Opens an entry by its name, for the conversion's ImageOpener.
  std::unique_ptr<ByteSource> open(const std::string& name);

  // Why an entry that is a photo no decoder here reads is refused ("cannot
  // be read as a JPEG: ..."); nullopt for an entry that is no photo.
  std::optional<std::string> photoRefusal(const std::string& name) const;
  // Told that the entry last opened was refused: it shows as a white pixel
  // whatever its size.
  void refused(const std::string& name);

  // The first entry read whose size is not the frame's.
  struct Misfit {
    std::string name;
    FrameSize size;
    FrameSize frame;
  };
  const std::optional<Misfit>& firstMisfit() const { return misfit_; }

 private:
  void noteSize(const std::string& name, FrameSize size);

  photos::PhotoRequest request_;
  bool fitted_;
  std::optional<FrameSize> frame_;
  std::optional<Misfit> misfit_;
  bool misfitJustOpened_ = false;
  std::unordered_map<std::string, std::string> refusals_;  // photos only: each unreadable one
};

}  // namespace kestrio::cli
