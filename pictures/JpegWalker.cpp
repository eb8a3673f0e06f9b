#include "pictures/JpegWalker.h"

#include <cstring>
#include <unordered_set>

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

struct SegmentsSeen {
  bool frame = false;
  bool lossless = false;
  bool quantisation = false;
  bool scan = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool decodable() const { return frame && scan && (quantisation || lossless); }

  // All that decides how a walk goes on from a marker.
  std::uint64_t at(std::size_t position) const {
    return static_cast<std::uint64_t>(position) << 4 | (frame ? 1U : 0U) | (lossless ? 2U : 0U) |
           (quantisation ? 4U : 0U) | (scan ? 8U : 0U);
  }
};

// The markers that walks which found no picture stood at, with what they had
// seen. A walk from a later start that reaches one of them goes on as that
// walk went and fails alike, so it stops there: crafted bytes whose every
// segment holds another start cost one walk, not one walk each.
class DeadEnds {
 public:
  bool reached(std::uint64_t place) const { return known_.count(place) != 0; }
  void passing(std::uint64_t place) { walked_.push_back(place); }
  void failed() {
    known_.insert(walked_.begin(), walked_.end());
    walked_.clear();
  }
  void found() { walked_.clear(); }

 private:
  std::unordered_set<std::uint64_t> known_;
  std::vector<std::uint64_t> walked_;
};

// Where the entropy-coded data that starts at `position` ends: at the first
// marker that is neither a stuffed zero nor a restart marker, or at `end`.
std::size_t entropyCodedEnd(const std::uint8_t* bytes, std::size_t position, std::size_t end) {
  while (position < end) {
    const void* found = std::memchr(bytes + position, kMarkerPrefix, end - position);
    if (found == nullptr) return end;
    const std::size_t prefix = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes);
    if (prefix + 1 >= end) return end;
    const std::uint8_t next = bytes[prefix + 1];
    if (next == jpeg::stuffedZero || jpeg::isRestart(next)) {
      position = prefix + 2;
    } else if (next == kMarkerPrefix) {
      position = prefix + 1;  // a fill byte before the marker
    } else {
      return prefix;
    }
  }
  return end;
}

std::optional<FoundJpeg> walkFrom(std::span<const std::uint8_t> span, std::size_t start, DeadEnds* deadEnds) {
  const std::uint8_t* bytes = span.data();
  const std::size_t end = span.size();
  if (start > end || end - start < 6 || bytes[start] != kMarkerPrefix || bytes[start + 1] != jpeg::startOfImage ||
      bytes[start + 2] != kMarkerPrefix || !mayOpenPicture(bytes[start + 3]) || bigEndian16(bytes + start + 4) < 2) {
    return std::nullopt;
  }
  SegmentsSeen seen;
  // Bytes that end inside a scan leave a picture whose start decodes.
  const auto cutShort = [&]() -> std::optional<FoundJpeg> {
    if (!seen.decodable()) return std::nullopt;
    return FoundJpeg{start, end - start, false, seen.width, seen.height};
  };
  std::size_t position = start + 2;
  for (;;) {
    if (deadEnds != nullptr) {
      if (deadEnds->reached(seen.at(position))) return std::nullopt;
      deadEnds->passing(seen.at(position));
    }
    if (position >= end) return cutShort();
    if (bytes[position] != kMarkerPrefix) return std::nullopt;
    while (position < end && bytes[position] == kMarkerPrefix) ++position;
    if (position >= end) return cutShort();
    const std::uint8_t marker = bytes[position++];
    if (marker == jpeg::endOfImage) {
      if (!seen.decodable()) return std::nullopt;
      return FoundJpeg{start, position - start, true, seen.width, seen.height};
    }
    if (marker == jpeg::stuffedZero || marker == jpeg::temporary || marker == jpeg::startOfImage ||
        jpeg::isRestart(marker)) {
      return std::nullopt;
    }
    if (end - position < 2) return cutShort();
    const std::size_t length = bigEndian16(bytes + position);
    if (length < 2) return std::nullopt;
    if (end - position < length) return cutShort();
    const std::uint8_t* body = bytes + position + 2;
    if (jpeg::isFrameHeader(marker)) {
      if (length < 8) return std::nullopt;
      if (!seen.frame) {
        seen.height = bigEndian16(body + 1);
        seen.width = bigEndian16(body + 3);
        seen.lossless = isLosslessFrame(marker);
      }
      seen.frame = true;
    } else if (marker == jpeg::quantisationTables) {
      seen.quantisation = true;
    } else if (marker == jpeg::startOfScan) {
      if (!seen.frame) return std::nullopt;
      seen.scan = true;
      position = entropyCodedEnd(bytes, position + length, end);
      continue;
    }
    position += length;
  }
}

}  // namespace

std::optional<FoundJpeg> walkJpeg(std::span<const std::uint8_t> bytes, std::size_t start) {
  return walkFrom(bytes, start, nullptr);
}

std::vector<FoundJpeg> findJpegs(std::span<const std::uint8_t> bytes) {
  std::vector<FoundJpeg> found;
  DeadEnds deadEnds;
  std::size_t position = 0;
  while (position + 1 < bytes.size()) {
    const void* prefix = std::memchr(bytes.data() + position, kMarkerPrefix, bytes.size() - position - 1);
    if (prefix == nullptr) break;
    const std::size_t candidate = static_cast<std::size_t>(static_cast<const std::uint8_t*>(prefix) - bytes.data());
    const std::optional<FoundJpeg> picture =
        bytes[candidate + 1] == jpeg::startOfImage ? walkFrom(bytes, candidate, &deadEnds) : std::nullopt;
    if (picture) {
      deadEnds.found();
      found.push_back(*picture);
      position = candidate + picture->length;
    } else {
      deadEnds.failed();
      position = candidate + 1;
    }
  }
  return found;
}

}  // namespace kestrio::pictures
