#include "bitmap/GuardedReader.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kestrio {

bool GuardedReader::readUnlessAtEnd(void* destination, std::size_t count) {
  if (atEnd_) return false;
  lastCount_ = source_->read(destination, count);
  atEnd_ = lastCount_ < count;
  return true;
}

bool GuardedReader::skipUnlessAtEnd(std::uint64_t count) {
  if (atEnd_) return false;
  std::array<unsigned char, 16384> discard;
  std::uint64_t skipped = 0;
  while (skipped < count) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(count - skipped, discard.size()));
    const std::size_t got = source_->read(discard.data(), piece);
    skipped += got;
    if (got < piece) {
      atEnd_ = true;
      break;
    }
  }
  lastCount_ = static_cast<std::size_t>(std::min<std::uint64_t>(skipped, SIZE_MAX));
  return true;
}

}  // namespace kestrio
