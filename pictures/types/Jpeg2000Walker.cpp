/*
 * Measures a JPEG 2000 picture and tells whether it is whole. walkJpeg2000 looks for the signature
 * box: without it the bytes are tried as a bare codestream, with it they are walked box by box,
 * and each codestream box goes to walkCodestream. Data that opens rightly but breaks off later
 * still gives a picture, left incomplete.
 */
#include "pictures/types/Jpeg2000Walker.h"

#include <cstring>

#include "pictures/types/ByteOrder.h"

namespace kestrio::pictures {
namespace {

constexpr std::uint8_t kSignatureBox[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
constexpr std::uint16_t kStartOfCodestream = 0xFF4F;
constexpr std::uint16_t kImageSize = 0xFF51;
constexpr std::uint16_t kStartOfTile = 0xFF90;
constexpr std::uint16_t kEndOfCodestream = 0xFFD9;

// A codestream: main header segments, then tile-parts by their lengths, then
// the end marker. Fills `found`'s size and completeness; false when no
// codestream opens the bytes.
bool walkCodestream(std::span<const std::uint8_t> bytes, FoundPicture& found) {
  const std::uint8_t* data = bytes.data();
  const std::size_t end = bytes.size();
  // The minimum covers every fixed offset read before the loop, the last of them ending at byte
  // 24.
  if (end < 4 + 38 || bigEndian16At(data) != kStartOfCodestream || bigEndian16At(data + 2) != kImageSize) {
    return false;
  }
  const std::uint32_t width = bigEndian32(data + 8);
  const std::uint32_t height = bigEndian32(data + 12);
  const std::uint32_t left = bigEndian32(data + 16);
  const std::uint32_t top = bigEndian32(data + 20);
  // The size segment gives the far edges of the image on its grid and then its offset: an edge of
  // 1000 with an offset of 200 is 800 wide.
  found.width = width > left ? width - left : 0;
  found.height = height > top ? height - top : 0;
  // Starts at the size segment, which the loop steps over like any other.
  std::size_t position = 2;
  while (end - position >= 4) {
    const std::uint16_t marker = bigEndian16At(data + position);
    if (marker == kEndOfCodestream) {
      found.complete = true;
      return true;
    }
    if (marker == kStartOfTile) {
      if (end - position < 12) return true;
      const std::uint32_t tilePart = bigEndian32(data + position + 6);  // Psot, from the marker
      // 14 is the 12-byte tile header segment and the 2-byte marker that starts its data. The
      // upper bound keeps position from passing the end, on which the unsigned subtractions rely.
      if (tilePart < 14 || tilePart > end - position) return true;      // 0: to the end, which is no end marker
      position += tilePart;
      continue;
    }
    if ((marker >> 8) != 0xFF) return true;
    const std::uint16_t length = bigEndian16At(data + position + 2);
    // The length counts its own two bytes but not the marker: 41 moves the position on by 43.
    if (length < 2 || end - position - 2 < length) return true;
    position += 2 + std::size_t{length};
  }
  // An end marker in the very last two bytes leaves too few for another turn of the loop, so it is
  // looked for here.
  if (end - position >= 2 && bigEndian16At(data + position) == kEndOfCodestream) found.complete = true;
  return true;
}

}  // namespace

std::optional<FoundPicture> walkJpeg2000(std::span<const std::uint8_t> bytes) {
  FoundPicture found{PictureType::jp2, 0, bytes.size(), false, 0, 0, {}, {}};
  if (bytes.size() < sizeof kSignatureBox || std::memcmp(bytes.data(), kSignatureBox, sizeof kSignatureBox) != 0) {
    if (!walkCodestream(bytes, found)) return std::nullopt;
    return found;
  }
  std::size_t position = 0;
  bool codestream = false;
  while (bytes.size() - position >= 8) {
    std::uint64_t size = bigEndian32(bytes.data() + position);
    std::size_t header = 8;
    // A size of 1 says that the real one follows the box type in 64 bits, making the box header 16
    // bytes long.
    if (size == 1) {
      if (bytes.size() - position < 16) return found;
      size = std::uint64_t{bigEndian32(bytes.data() + position + 8)} << 32 | bigEndian32(bytes.data() + position + 12);
      header = 16;
    } else if (size == 0) {
      size = bytes.size() - position;  // the last box runs to the end
    }
    // A box smaller than its own header is refused, which also guarantees that each turn moves
    // forward.
    if (size < header || size > bytes.size() - position) return found;
    if (std::memcmp(bytes.data() + position + 4, "jp2c", 4) == 0) {
      FoundPicture inner;
      const auto stream = bytes.subspan(position + header, static_cast<std::size_t>(size) - header);
      if (!walkCodestream(stream, inner) || !inner.complete) return found;
      found.width = inner.width;
      found.height = inner.height;
      codestream = true;
    }
    position += static_cast<std::size_t>(size);
  }
  // One to seven stray bytes after the last box end the loop but leave the picture incomplete.
  found.complete = codestream && position == bytes.size();
  return found;
}

}  // namespace kestrio::pictures
