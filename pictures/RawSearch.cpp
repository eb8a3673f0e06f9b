#include "pictures/RawSearch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "extract/JpegMarkers.h"

namespace kestrio::pictures {
namespace {

// The bytes the search holds: grown with realloc, which moves a large block
// by remapping its pages where the system can, so that a picture of a GiB
// being assembled is not held twice while it grows.
class HeldBytes {
 public:
  explicit HeldBytes(std::span<const std::uint8_t> first) {
    resize(first.size());
    if (!first.empty()) std::memcpy(data_, first.data(), first.size());
  }
  ~HeldBytes() { std::free(data_); }
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;

  std::size_t size() const { return size_; }
  std::uint8_t* data() { return data_; }
  std::uint8_t operator[](std::size_t index) const { return data_[index]; }
  std::span<std::uint8_t> all() { return {data_, size_}; }

  // New bytes at the end are left as they are, for a read to fill.
  void resize(std::size_t size) {
    if (size > capacity_) {
      const std::size_t capacity = std::max({size, capacity_ + capacity_ / 2, std::size_t{4096}});
      void* grown = std::realloc(data_, capacity);
      if (grown == nullptr) throw std::bad_alloc();
      data_ = static_cast<std::uint8_t*>(grown);
      capacity_ = capacity;
    }
    size_ = size;
  }

  void dropFront(std::size_t count) {
    if (count == 0) return;  // nothing held yet, perhaps not even a block
    std::memmove(data_, data_ + count, size_ - count);
    size_ -= count;
  }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace

void searchRawBytes(std::span<const std::uint8_t> first, const ReadNext& read, const OnJpeg& onJpeg,
                    std::size_t piece) {
  const std::size_t kPiece = std::max<std::size_t>(piece, 1);
  HeldBytes buffer(first);
  std::uint64_t base = 0;  // where buffer[0] stands in the input
  bool ended = false;
  // The next piece after what the buffer holds, the bytes before `keep`
  // let go first. Pieces start small and double, so that the many small
  // streams of a document cost what they hold.
  std::size_t nextPiece = std::min<std::size_t>(kPiece, 4096);
  const auto fill = [&](std::size_t keep) {
    buffer.dropFront(keep);
    base += keep;
    const std::size_t held = buffer.size();
    const std::size_t wanted = nextPiece;
    nextPiece = std::min(kPiece, nextPiece * 2);
    buffer.resize(held + wanted);
    std::size_t got = 0;
    while (got < wanted) {
      const std::size_t count = read(buffer.all().subspan(held + got, wanted - got));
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
      buffer.dropFront(candidate);
      base += candidate;
      candidate = 0;
    }
    deadEnds.searchingFrom(base + candidate);
    JpegWalk walk(candidate, base);
    WalkOutcome outcome;
    while ((outcome = walk.walk(buffer.all(), ended, &deadEnds)) == WalkOutcome::needsMore) fill(0);
    if (outcome != WalkOutcome::picture) {
      deadEnds.failed();
      at = candidate + 1;
      continue;
    }
    deadEnds.found();
    FoundJpeg found = walk.found();
    const auto start = static_cast<std::size_t>(found.offset);
    found.offset += base;
    onJpeg(found, std::span<const std::uint8_t>(buffer.all()).subspan(start, found.length));
    at = start + found.length;
  }
}

}  // namespace kestrio::pictures
