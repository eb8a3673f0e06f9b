#include "pictures/office/BiffDrawingGroup.h"

#include <algorithm>

#include "pictures/types/ByteOrder.h"

namespace kestrio::pictures {
namespace {

constexpr std::uint16_t kBeginningOfFile = 0x0809;  // BIFF8's BOF
constexpr std::uint16_t kDrawingGroup = 0x00EB;     // MsoDrawingGroup
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::size_t kRecordHeader = 4;  // type, then the data's size

}  // namespace

std::optional<std::vector<std::uint8_t>> joinedDrawingGroup(std::span<const std::uint8_t> workbook) {
  if (workbook.size() < kRecordHeader || littleEndian16(workbook.data()) != kBeginningOfFile) return std::nullopt;
  std::vector<std::uint8_t> group;
  bool inGroup = false;
  bool found = false;
  std::size_t position = 0;
  while (workbook.size() - position >= kRecordHeader) {
    const std::uint16_t type = littleEndian16(workbook.data() + position);
    const std::size_t size = littleEndian16(workbook.data() + position + 2);
    const std::size_t dataAt = position + kRecordHeader;
    // A cut record still gives what it holds: the pictures' own checks say
    // what is missing.
    const std::size_t kept = std::min(size, workbook.size() - dataAt);
    inGroup = type == kDrawingGroup || (inGroup && type == kContinue);
    if (inGroup) {
      found = true;
      group.insert(group.end(), workbook.begin() + static_cast<std::ptrdiff_t>(dataAt),
                   workbook.begin() + static_cast<std::ptrdiff_t>(dataAt + kept));
    } else if (found) {
      break;  // one drawing group a workbook
    }
    position = dataAt + kept;
  }
  if (!found) return std::nullopt;
  return group;
}

}  // namespace kestrio::pictures
