#include "bitmap/GuardedReader.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/StreamIo.h"

namespace kestrio {

bool GuardedReader::readUnlessAtEnd(void* destination, std::size_t count) {
  if (atEnd_) return false;
  lastCount_ = platform::readBytes(file_, destination, count);
  if (lastCount_ < count) noteShortRead();
  return true;
}

bool GuardedReader::skipUnlessAtEnd(std::uint64_t count) {
  if (atEnd_) return false;
  std::array<unsigned char, 16384> discard;
  std::uint64_t skipped = 0;
  while (skipped < count) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(count - skipped, discard.size()));
    const std::size_t got = platform::readBytes(file_, discard.data(), piece);
    skipped += got;
    if (got < piece) {
      noteShortRead();
      break;
    }
  }
  lastCount_ = static_cast<std::size_t>(std::min<std::uint64_t>(skipped, SIZE_MAX));
  return true;
}

void GuardedReader::noteShortRead() {
  atEnd_ = true;
  if (std::ferror(file_)) fault_ = faultOfError(errno);
}

}  // namespace kestrio
