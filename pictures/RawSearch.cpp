#include "pictures/RawSearch.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "extract/JpegMarkers.h"

namespace kestrio::pictures {

void searchRawBytes(std::span<const std::uint8_t> first, const ReadNext& read, const OnJpeg& onJpeg,
                    std::size_t piece) {
  const std::size_t kPiece = std::max<std::size_t>(piece, 1);
  std::vector<std::uint8_t> buffer(first.begin(), first.end());
  std::uint64_t base = 0;  // where buffer[0] stands in the input
  bool ended = false;
  // The next piece after what the buffer holds, the bytes before `keep`
  // let go first. Pieces start small and double, so that the many small
  // streams of a document cost what they hold.
  std::size_t nextPiece = std::min<std::size_t>(kPiece, 4096);
  const auto fill = [&](std::size_t keep) {
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(keep));
    base += keep;
    const std::size_t held = buffer.size();
    const std::size_t wanted = nextPiece;
    nextPiece = std::min(kPiece, nextPiece * 2);
    buffer.resize(held + wanted);
    std::size_t got = 0;
    while (got < wanted) {
      const std::size_t count = read(std::span(buffer).subspan(held + got, wanted - got));
      if (count == 0) {
        ended = true;
        break;
      }
      got += count;
    }
    buffer.resize(held + got);
  };

  JpegDeadEnds deadEnds;
  std::size_t at = 0;
  for (;;) {
    if (buffer.size() - at < 2) {
      if (ended) break;
      fill(at);
      at = 0;
      continue;
    }
    const void* prefix = std::memchr(buffer.data() + at, jpeg::kMarkerPrefix, buffer.size() - at - 1);
    if (prefix == nullptr) {
      at = buffer.size() - 1;
      continue;
    }
    std::size_t candidate = static_cast<std::size_t>(static_cast<const std::uint8_t*>(prefix) - buffer.data());
    if (buffer[candidate + 1] != jpeg::startOfImage) {
      at = candidate + 1;
      continue;
    }
    // A walk keeps every byte from its start until it ends, and nothing
    // much before it.
    if (candidate >= kPiece) {
      buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(candidate));
      base += candidate;
      candidate = 0;
    }
    deadEnds.searchingFrom(base + candidate);
    JpegWalk walk(candidate, base);
    WalkOutcome outcome;
    while ((outcome = walk.walk(buffer, ended, &deadEnds)) == WalkOutcome::needsMore) fill(0);
    if (outcome != WalkOutcome::picture) {
      deadEnds.failed();
      at = candidate + 1;
      continue;
    }
    deadEnds.found();
    FoundJpeg found = walk.found();
    const auto start = static_cast<std::size_t>(found.offset);
    found.offset += base;
    onJpeg(found, std::span<const std::uint8_t>(buffer).subspan(start, found.length));
    at = start + found.length;
  }
}

}  // namespace kestrio::pictures
