#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bitmap/BmpHeader.h"
#include "bitmap/FrameSize.h"
#include "cli/FrameThreads.h"
#include "conversion/RowSource.h"
#include "photos/Photo.h"

namespace kestrio::cli {

// Decodes (and fits) the photo that comes next on a helper while the thread that
// converts writes the frames of the one before: one photo ahead at most,
// so memory holds no more photos than a fade shows. What a helper decodes
// is what the converting thread would have decoded, byte for byte.
class PhotosAhead {
 public:
  // An entry's image made for a frame of that size, from the header shown.
  struct Fitted {
    FrameSize frame;
    MadeImage image;
    BmpHeader header;
  };
  // What an entry turned out to be, told apart where only its first bytes
  // are read: the photo decoded (or refused), and fitted where asked; or no
  // photo (a BMP, a pipe).
  struct Probe {
    std::optional<photos::PhotoRead> photo;
    std::optional<Fitted> fitted;
    std::optional<photos::PhotoImage> unpacked;           // a BMP file's rows, unpacked to 24 bits
    std::optional<std::vector<std::uint8_t>> firstBytes;  // of a regular file that is no photo
    bool regularFile = false;
  };
  // `ahead` where it runs on the helper, ahead of the entry's turn.
  using Prober = std::function<Probe(const std::string& name, const photos::PhotoRequest& request, bool ahead)>;

  // `threads` in all; with one, nothing is decoded ahead. The helper
  // starts with the first photo started.
  PhotosAhead(unsigned threads, Prober prober);
  // Waits for the photo being decoded, if any.
  ~PhotosAhead();
  PhotosAhead(const PhotosAhead&) = delete;
  PhotosAhead& operator=(const PhotosAhead&) = delete;

  // Starts probing `name` for `request` on a helper, in place of whatever
  // was started before.
  void start(const std::string& name, const photos::PhotoRequest& request);
  // The probe of `name` for `request`: the one started, once done, or made
  // here; rethrows what the helper's probe threw.
  Probe take(const std::string& name, const photos::PhotoRequest& request);

 private:
  struct Slot {
    std::string name;
    photos::PhotoRequest request;
    Probe probe;
    std::exception_ptr failure;
    bool done = false;
  };
  void waitForSlot(std::unique_lock<std::mutex>& lock);
  void handOver(const std::shared_ptr<Slot>& slot);

  Prober prober_;
  bool wanted_;  // more than one thread, and helpers start
  std::mutex mutex_;
  std::condition_variable done_;
  std::shared_ptr<Slot> slot_;  // the probe started last, if any
  // Last, so that its helper has stopped before anything above goes.
  std::unique_ptr<FrameThreads> threads_;  // unset until the first start
};

}  // namespace kestrio::cli
