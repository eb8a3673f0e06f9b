#include "pictures/types/PictCheck.h"

#include <algorithm>
#include <string>

#include "pictures/types/ByteOrder.h"

namespace kestrio::pictures {
namespace {

// picSize, then picFrame: top, left, bottom, right.
constexpr std::size_t kSizeAndFrame = 10;
constexpr std::uint8_t kVersion1[] = {0x11, 0x01};
constexpr std::uint8_t kVersion2[] = {0x00, 0x11, 0x02, 0xFF};

// A field of picFrame, as QuickDraw's signed coordinates.
std::int16_t frameField(std::span<const std::uint8_t> picture, std::size_t offset) {
  return static_cast<std::int16_t>(bigEndian16At(picture.data() + offset));
}

bool opensWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> start) {
  return bytes.size() >= start.size() && std::equal(start.begin(), start.end(), bytes.begin());
}

std::string problemOf(std::span<const std::uint8_t> picture) {
  if (picture.size() < kSizeAndFrame + sizeof kVersion1) {
    return "its PICT header is cut short (" + std::to_string(picture.size()) + " bytes)";
  }
  const auto version = picture.subspan(kSizeAndFrame);
  if (!opensWith(version, kVersion1) && !opensWith(version, kVersion2)) {
    return "its PICT header has no version opcode";
  }
  const std::uint16_t size = bigEndian16At(picture.data());
  if (size != (picture.size() & 0xFFFF)) {
    return "its PICT size field says " + std::to_string(size) + ", not the low 16 bits of its " +
           std::to_string(picture.size()) + " bytes";
  }
  if (frameField(picture, 6) <= frameField(picture, 2) || frameField(picture, 8) <= frameField(picture, 4)) {
    return "its PICT frame is empty";
  }
  return {};
}

}  // namespace

FoundPicture checkPict(std::span<const std::uint8_t> picture) {
  FoundPicture found{PictureType::pict, 0, picture.size(), true, 0, 0, {}, {}};
  found.problem = problemOf(picture);
  found.complete = found.problem.empty();
  if (found.complete) {
    found.width = static_cast<std::uint32_t>(frameField(picture, 8) - frameField(picture, 4));
    found.height = static_cast<std::uint32_t>(frameField(picture, 6) - frameField(picture, 2));
  }
  return found;
}

}  // namespace kestrio::pictures
