#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bitmap/BmpHeader.h"
#include "bitmap/FrameSize.h"
#include "cli/HelperPool.h"
#include "conversion/RowSource.h"
#include "photos/Photo.h"

namespace kestrio::cli {

// Decodes (and fits) the photos that come next on helpers while the thread
// that converts writes the frames of the ones before: a few ahead at most,
// so memory follows that number, not the list's length. What a helper
// decodes is what the converting thread would have decoded, byte for byte.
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
    std::optional<std::vector<std::uint8_t>> firstBytes;  // of a regular file that is no photo
    bool regularFile = false;
  };
  // `ahead` where it runs on the helper, ahead of the entry's turn.
  using Prober = std::function<Probe(const std::string& name, const photos::PhotoRequest& request, bool ahead)>;

  // On a helper of `pool`; where it has none, nothing is decoded ahead.
  PhotosAhead(HelperPool& pool, Prober prober);
  // Entries probed ahead at most: two, so that one helper decodes a photo
  // while another fits the one before, or decodes it too.
  static constexpr std::size_t kDepth = 2;

  // Waits for every probe started.
  ~PhotosAhead();
  PhotosAhead(const PhotosAhead&) = delete;
  PhotosAhead& operator=(const PhotosAhead&) = delete;

  // Starts probing `name` for `request` on a helper, unless it is started
  // already; the oldest probe nobody took is dropped where kDepth are.
  void start(const std::string& name, const photos::PhotoRequest& request);
  // The probe of `name` for `request`: the one started, once done (those
  // started before it are dropped), or made here; rethrows what the
  // helper's probe threw.
  Probe take(const std::string& name, const photos::PhotoRequest& request);

 private:
  struct Slot {
    std::string name;
    photos::PhotoRequest request;
    Probe probe;
    std::exception_ptr failure;
    bool done = false;
  };
  // Waits for the first `count` probes started and forgets them.
  void dropFirst(std::unique_lock<std::mutex>& lock, std::size_t count);
  void handOver(const std::shared_ptr<Slot>& slot);

  Prober prober_;
  HelperPool& pool_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::deque<std::shared_ptr<Slot>> slots_;  // the probes started and not taken, oldest first
};

}  // namespace kestrio::cli
