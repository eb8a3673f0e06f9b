#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "bitmap/BmpRowReader.h"
#include "bitmap/ByteSource.h"
#include "bitmap/FrameSize.h"
#include "cli/HelperPool.h"
#include "cli/PhotosAhead.h"
#include "conversion/ImageEntries.h"
#include "conversion/RowSource.h"
#include "photos/Photo.h"
#include "platform/FileHandles.h"
#include "platform/FileName.h"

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
  // `entryPath`, where set, names each entry's file as the system wants it
  // (an argument on Windows is wide); unset, entries are narrow paths.
  using EntryPath = platform::FileName (*)(const std::string& entry);
  PhotoEntries(photos::PhotoRequest request, bool fitted, EntryPath entryPath = nullptr);

  // Decodes the photo after each entry opened on a helper of `pool`, where
  // it has any; `names` are the entries in the order shown, and they and the
  // pool outlive this.
  void decodeAhead(const std::vector<std::string>& names, HelperPool& pool);

  // Fits each entry read ahead on the helper, a photo or a BMP file, to the
  // frame it is decoded for; set before the first entry opens.
  using Fitter = std::function<MadeImage(BmpRowReader& reader, FrameSize frame)>;
  void fitAhead(Fitter fitter);
  // The image of the entry that `reader` reads, fitted ahead for a frame of
  // that size; nullopt where it was not, to be fitted now.
  static std::optional<MadeImage> takeFitted(BmpRowReader& reader, FrameSize frame);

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
  // What the entry is, decoded where it is a photo; on any thread.
  PhotosAhead::Probe probe(const std::string& name, const photos::PhotoRequest& request, bool ahead) const;
  std::optional<PhotosAhead::Fitted> fitOnHelper(std::unique_ptr<ByteSource> source, FrameSize frame) const;
  std::unique_ptr<ByteSource> sourceOf(const std::string& name, PhotosAhead::Probe probe);
  void startAfter(const std::string& name);
  platform::FileHandle openFile(const std::string& name) const;
  std::unique_ptr<ByteSource> openBmp(const std::string& name) const;

  photos::PhotoRequest request_;
  bool fitted_;
  Fitter fitter_;
  EntryPath entryPath_;
  std::optional<FrameSize> frame_;
  std::optional<Misfit> misfit_;
  bool misfitJustOpened_ = false;
  std::unordered_map<std::string, std::string> refusals_;  // photos only: each unreadable one
  const std::vector<std::string>* names_ = nullptr;
  std::size_t cursor_ = 0;  // one past the entry last opened, in names_
  // Last, so that its helper has stopped before anything it reads goes.
  std::optional<PhotosAhead> ahead_;
};

}  // namespace kestrio::cli
