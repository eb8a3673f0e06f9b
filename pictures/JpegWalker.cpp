#include "pictures/JpegWalker.h"

#include <algorithm>
#include <cstring>

#include "extract/JpegMarkers.h"

namespace kestrio::pictures {
namespace {

using jpeg::kMarkerPrefix;

// Lossless frames code samples without quantisation tables.
bool isLosslessFrame(std::uint8_t marker) { return (marker & 0x03) == 0x03; }

// The segments that may follow a start-of-image marker: application data,
// tables, a frame header, a restart interval or a comment.
bool mayOpenPicture(std::uint8_t marker) {
  return jpeg::isApplication(marker) || jpeg::isFrameHeader(marker) || marker == jpeg::quantisationTables ||
         marker == jpeg::huffmanTables || marker == jpeg::arithmeticConditioning || marker == jpeg::restartInterval ||
         marker == jpeg::comment;
}

std::uint16_t bigEndian16(const std::uint8_t* bytes) { return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]); }

using Seen = JpegWalk::Seen;

bool decodable(const Seen& seen) { return seen.frame && seen.scan && (seen.quantisation || seen.lossless); }

// A start-of-image marker followed by a segment that may open a picture.
bool opensPicture(const std::uint8_t* bytes) {
  return bytes[0] == kMarkerPrefix && bytes[1] == jpeg::startOfImage && bytes[2] == kMarkerPrefix &&
         mayOpenPicture(bytes[3]) && bigEndian16(bytes + 4) >= 2;
}

// What a whole segment tells of the picture; false where it cannot stand
// there (a frame header too short, a scan before any frame).
bool noteSegment(Seen& seen, std::uint8_t marker, const std::uint8_t* body, std::size_t length) {
  if (jpeg::isFrameHeader(marker)) {
    if (length < 8) return false;
    if (!seen.frame) {
      seen.height = bigEndian16(body + 1);
      seen.width = bigEndian16(body + 3);
      seen.lossless = isLosslessFrame(marker);
    }
    seen.frame = true;
  } else if (marker == jpeg::quantisationTables) {
    seen.quantisation = true;
  } else if (marker == jpeg::startOfScan) {
    if (!seen.frame) return false;
    seen.scan = true;
  }
  return true;
}

// All that decides how a walk goes on from a marker.
std::uint64_t placeOf(std::uint64_t position, const Seen& seen) {
  return position << 4 | (seen.frame ? 1U : 0U) | (seen.lossless ? 2U : 0U) | (seen.quantisation ? 4U : 0U) |
         (seen.scan ? 8U : 0U);
}

// Dead ends are a saving, never a need: past this many the oldest go.
constexpr std::size_t kMostDeadEnds = std::size_t{1} << 18;
constexpr std::size_t kShortestRemembered = 16;

// Where the entropy-coded data from `position` ends: at the first marker
// that is neither a stuffed zero nor a restart marker. False when the bytes
// end first, `position` then where the search goes on once more arrive.
bool codedDataEnd(const std::uint8_t* bytes, std::size_t& position, std::size_t end) {
  while (position < end) {
    const void* found = std::memchr(bytes + position, kMarkerPrefix, end - position);
    if (found == nullptr) {
      position = end;
      return false;
    }
    const std::size_t prefix = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes);
    if (prefix + 1 >= end) {
      position = prefix;
      return false;
    }
    const std::uint8_t next = bytes[prefix + 1];
    if (next == jpeg::stuffedZero || jpeg::isRestart(next)) {
      position = prefix + 2;
    } else if (next == kMarkerPrefix) {
      position = prefix + 1;  // a fill byte before the marker
    } else {
      position = prefix;
      return true;
    }
  }
  return false;
}

}  // namespace

void JpegDeadEnds::passing(std::uint64_t place) {
  if (walked_.size() < kMostDeadEnds) walked_.push_back(place);
}

void JpegDeadEnds::failed() {
  // A short walk costs less than remembering it.
  if (walked_.size() < kShortestRemembered) {
    walked_.clear();
    return;
  }
  if (known_.size() + walked_.size() > kMostDeadEnds) known_.clear();
  for (const std::uint64_t place : walked_) furthest_ = std::max(furthest_, place >> 4);
  known_.insert(walked_.begin(), walked_.end());
  walked_.clear();
}

void JpegDeadEnds::searchingFrom(std::uint64_t position) {
  if (position > furthest_ && !known_.empty()) known_.clear();
}

WalkOutcome JpegWalk::walk(std::span<const std::uint8_t> span, bool final, JpegDeadEnds* deadEnds) {
  const std::uint8_t* bytes = span.data();
  const std::size_t end = span.size();
  const std::size_t start = start_;
  // Bytes that end inside a scan leave a picture whose start decodes.
  const auto cutShort = [&]() {
    if (!final) return WalkOutcome::needsMore;
    if (!decodable(seen_)) return WalkOutcome::noPicture;
    found_ = FoundJpeg{start, end - start, false, seen_.width, seen_.height};
    return WalkOutcome::picture;
  };
  if (!seen_.opened) {
    if (start > end || end - start < 6) return final ? WalkOutcome::noPicture : WalkOutcome::needsMore;
    if (!opensPicture(bytes + start)) return WalkOutcome::noPicture;
    seen_.opened = true;
    position_ = start + 2;
  }
  std::size_t& position = position_;
  // Past the coded data at `position`, to the end of the bytes where they
  // are final; false where its end is still to come.
  const auto passScan = [&]() {
    inScan_ = false;
    if (codedDataEnd(bytes, position, end)) return true;
    if (!final) {
      inScan_ = true;
      return false;
    }
    position = end;
    return true;
  };
  if (inScan_ && !passScan()) return WalkOutcome::needsMore;
  for (;;) {
    if (deadEnds != nullptr) {
      const std::uint64_t place = placeOf(origin_ + position, seen_);
      if (deadEnds->reached(place)) return WalkOutcome::noPicture;
      deadEnds->passing(place);
    }
    const std::size_t markerAt = position;
    // Comes back to the marker when more bytes are wanted.
    const auto wantMore = [&]() {
      const WalkOutcome outcome = cutShort();
      if (outcome == WalkOutcome::needsMore) position = markerAt;
      return outcome;
    };
    if (position >= end) return wantMore();
    if (bytes[position] != kMarkerPrefix) return WalkOutcome::noPicture;
    while (position < end && bytes[position] == kMarkerPrefix) ++position;
    if (position >= end) return wantMore();
    const std::uint8_t marker = bytes[position++];
    if (marker == jpeg::endOfImage) {
      if (!decodable(seen_)) return WalkOutcome::noPicture;
      found_ = FoundJpeg{start, position - start, true, seen_.width, seen_.height};
      return WalkOutcome::picture;
    }
    if (marker == jpeg::stuffedZero || marker == jpeg::temporary || marker == jpeg::startOfImage ||
        jpeg::isRestart(marker)) {
      return WalkOutcome::noPicture;
    }
    if (end - position < 2) return wantMore();
    const std::size_t length = bigEndian16(bytes + position);
    if (length < 2) return WalkOutcome::noPicture;
    if (end - position < length) return wantMore();
    if (!noteSegment(seen_, marker, bytes + position + 2, length)) return WalkOutcome::noPicture;
    if (marker == jpeg::startOfScan) {
      position += length;
      if (!passScan()) return WalkOutcome::needsMore;
      continue;
    }
    position += length;
  }
}

std::optional<FoundJpeg> walkJpeg(std::span<const std::uint8_t> bytes, std::size_t start) {
  JpegWalk walk(start, 0);
  if (walk.walk(bytes, true, nullptr) != WalkOutcome::picture) return std::nullopt;
  return walk.found();
}

std::vector<FoundJpeg> findJpegs(std::span<const std::uint8_t> bytes) {
  std::vector<FoundJpeg> found;
  JpegDeadEnds deadEnds;
  std::size_t position = 0;
  while (position + 1 < bytes.size()) {
    const void* prefix = std::memchr(bytes.data() + position, kMarkerPrefix, bytes.size() - position - 1);
    if (prefix == nullptr) break;
    const std::size_t candidate = static_cast<std::size_t>(static_cast<const std::uint8_t*>(prefix) - bytes.data());
    if (bytes[candidate + 1] != jpeg::startOfImage) {
      position = candidate + 1;
      continue;
    }
    deadEnds.searchingFrom(candidate);
    JpegWalk walk(candidate, 0);
    if (walk.walk(bytes, true, &deadEnds) == WalkOutcome::picture) {
      deadEnds.found();
      found.push_back(walk.found());
      position = candidate + walk.found().length;
    } else {
      deadEnds.failed();
      position = candidate + 1;
    }
  }
  return found;
}

}  // namespace kestrio::pictures
