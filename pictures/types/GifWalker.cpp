#include "pictures/types/GifWalker.h"

#include <algorithm>
#include <cstring>

#include "pictures/types/ByteOrder.h"

namespace kestrio::pictures {
namespace {

constexpr std::size_t kScreenEnd = 13;  // signature and logical screen descriptor
constexpr std::uint8_t kExtension = 0x21;
constexpr std::uint8_t kImage = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kHasColourTable = 0x80;
constexpr std::size_t kImageDescriptor = 10;

std::size_t colourTableBytes(std::uint8_t flags) {
  return (flags & kHasColourTable) != 0 ? 3 * (std::size_t{2} << (flags & 0x07)) : 0;
}

// Past the data sub-blocks that start at `position`, their zero-length
// terminator included; `end` when they run past the bytes.
std::size_t pastSubBlocks(const std::uint8_t* bytes, std::size_t position, std::size_t end, bool& whole) {
  while (position < end) {
    const std::size_t size = bytes[position];
    if (size == 0) return position + 1;
    if (end - position - 1 < size) break;
    position += 1 + size;
  }
  whole = false;
  return end;
}

}  // namespace

std::optional<FoundPicture> walkGif(std::span<const std::uint8_t> span, std::size_t start) {
  const std::uint8_t* bytes = span.data();
  const std::size_t end = span.size();
  if (start > end || end - start < kScreenEnd ||
      (std::memcmp(bytes + start, "GIF87a", 6) != 0 && std::memcmp(bytes + start, "GIF89a", 6) != 0)) {
    return std::nullopt;
  }
  FoundPicture found{
      PictureType::gif, start, 0, false, littleEndian16(bytes + start + 6), littleEndian16(bytes + start + 8), {}, {}};
  std::size_t position = start + kScreenEnd;
  const std::size_t globalTable = colourTableBytes(bytes[start + 10]);
  bool whole = end - position >= globalTable;
  position = whole ? position + globalTable : end;
  bool image = false;
  while (whole && position < end) {
    const std::uint8_t block = bytes[position];
    if (block == kTrailer) {
      found.complete = image;
      ++position;
      break;
    }
    if (block == kExtension) {
      if (end - position < 2) {
        whole = false;
        break;
      }
      position = pastSubBlocks(bytes, position + 2, end, whole);
    } else if (block == kImage) {
      if (end - position < kImageDescriptor) {
        whole = false;
        break;
      }
      const std::size_t localTable = colourTableBytes(bytes[position + 9]);
      position += kImageDescriptor;
      image = true;
      // The table, then the LZW code size byte.
      if (end - position < localTable + 1) {
        whole = false;
        break;
      }
      position = pastSubBlocks(bytes, position + localTable + 1, end, whole);
    } else {
      break;  // not a block: the picture broke off before its trailer
    }
  }
  // Six letters and a screen are no picture yet: a text may name the format.
  if (!image) return std::nullopt;
  found.length = std::min(position, end) - start;
  return found;
}

}  // namespace kestrio::pictures
