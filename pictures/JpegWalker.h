#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

namespace kestrio::pictures {

// One JPEG picture found in a run of bytes.
struct FoundJpeg {
  std::uint64_t offset = 0;  // of its start-of-image marker
  std::size_t length = 0;    // through its end-of-image marker, or to the end of the bytes when cut short
  bool complete = true;      // false: the bytes ended before its end-of-image marker
  std::uint32_t width = 0;   // from its frame header
  std::uint32_t height = 0;  // 0 where a later line count would give it
};

// The markers that walks which found no picture stood at, with what they had
// seen. A walk from a later start that reaches one of them goes on as that
// walk went and fails alike, so it stops there: crafted bytes whose every
// segment holds another start cost one walk, not one walk each. Bounded: the
// places behind the search are let go, and all of them past a cap.
class JpegDeadEnds {
 public:
  bool reached(std::uint64_t place) const { return !known_.empty() && known_.count(place) != 0; }
  void passing(std::uint64_t place);
  void failed();
  void found() { walked_.clear(); }
  // The search has come to `position`: no walk reaches a place before it.
  void searchingFrom(std::uint64_t position);

 private:
  std::unordered_set<std::uint64_t> known_;
  std::vector<std::uint64_t> walked_;
  std::uint64_t furthest_ = 0;
};

enum class WalkOutcome { picture, noPicture, needsMore };

// A walk from one start-of-image marker that can wait for more bytes: each
// call goes on where the last stopped, so a picture that arrives in pieces is
// walked once.
class JpegWalk {
 public:
  // `start` indexes the bytes the calls give; `origin` is where they stand
  // in the input, for the dead ends.
  JpegWalk(std::size_t start, std::uint64_t origin) : start_(start), position_(start), origin_(origin) {}

  // The same bytes as the call before, perhaps more of them; `final` when no
  // more will come. needsMore only without `final`.
  WalkOutcome walk(std::span<const std::uint8_t> bytes, bool final, JpegDeadEnds* deadEnds);
  // Once the outcome is picture.
  const FoundJpeg& found() const { return found_; }

  struct Seen {
    bool frame = false;
    bool lossless = false;
    bool quantisation = false;
    bool scan = false;
    bool opened = false;  // the start's first marker checked
    std::uint32_t width = 0;
    std::uint32_t height = 0;
  };

 private:
  std::size_t start_;
  std::size_t position_;  // where the walk goes on: a marker, or coded data when inScan_
  std::uint64_t origin_;
  bool inScan_ = false;
  Seen seen_;
  FoundJpeg found_;
};

// Walks the picture whose start-of-image marker stands at `start`, by its
// marker segments and their lengths, then its entropy-coded data. Gives
// nothing when the bytes there are no picture that a decoder could read: a
// frame header, quantisation tables and a scan are needed (Huffman tables may
// be left to the standard ones).
std::optional<FoundJpeg> walkJpeg(std::span<const std::uint8_t> bytes, std::size_t start);

// Every picture in `bytes`, front to back. The search goes on after each
// picture's end, so what lies inside a picture (an Exif thumbnail) is part of
// it and never a picture of its own.
std::vector<FoundJpeg> findJpegs(std::span<const std::uint8_t> bytes);

}  // namespace kestrio::pictures
