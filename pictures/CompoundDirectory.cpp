#include "pictures/CompoundDirectory.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kestrio::pictures {
namespace {

constexpr std::uint32_t kLastSector = 0xFFFFFFFA;  // higher numbers mark free, end and table sectors
constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;
constexpr std::size_t kHeaderFatSlots = 109;
constexpr std::size_t kEntrySize = 128;

enum EntryType : std::uint8_t { kStorage = 1, kStream = 2, kRoot = 5 };

std::uint32_t little32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The file as numbered sectors, and the FAT that chains them.
class Sectors {
 public:
  Sectors(std::span<const std::uint8_t> file, unsigned shift)
      : file_(file), size_(std::size_t{1} << shift), count_(file.size() / size_ - 1) {}

  std::size_t size() const { return size_; }
  std::size_t count() const { return count_; }
  const std::uint8_t* sector(std::uint32_t number) const { return file_.data() + (number + std::size_t{1}) * size_; }
  bool exists(std::uint32_t number) const { return number < count_; }

  // The FAT's sectors: the header's 109, then those the DIFAT chain lists.
  bool readFatSectors(std::uint32_t fatSectors, std::uint32_t firstDifat) {
    if (fatSectors > count_) return false;
    const std::uint8_t* header = file_.data() + 76;
    for (std::size_t slot = 0; slot < kHeaderFatSlots && fat_.size() < fatSectors; ++slot) {
      fat_.push_back(little32(header + 4 * slot));
    }
    const std::size_t perDifat = size_ / 4 - 1;  // the last names the next DIFAT sector
    for (std::uint32_t difat = firstDifat; fat_.size() < fatSectors; difat = little32(sector(difat) + 4 * perDifat)) {
      // Each DIFAT sector lists at least one FAT sector, so a chain that
      // loops runs out of FAT sectors to list.
      if (!exists(difat)) return false;
      for (std::size_t slot = 0; slot < perDifat && fat_.size() < fatSectors; ++slot) {
        fat_.push_back(little32(sector(difat) + 4 * slot));
      }
    }
    return true;
  }

  // The sector after `number` in its chain; nothing past the FAT.
  std::optional<std::uint32_t> next(std::uint32_t number) const {
    const std::size_t perFat = size_ / 4;
    const std::size_t fatSector = number / perFat;
    if (fatSector >= fat_.size() || !exists(fat_[fatSector])) return std::nullopt;
    return little32(sector(fat_[fatSector]) + 4 * (number % perFat));
  }

 private:
  std::span<const std::uint8_t> file_;
  std::size_t size_;
  std::size_t count_;
  std::vector<std::uint32_t> fat_;
};

// The directory's entries, in the order of its sector chain.
std::optional<std::vector<const std::uint8_t*>> directoryEntries(const Sectors& sectors, std::uint32_t first) {
  std::vector<const std::uint8_t*> entries;
  std::size_t visited = 0;
  for (std::uint32_t number = first; number <= kLastSector;) {
    // A chain longer than the file has sectors loops.
    if (!sectors.exists(number) || ++visited > sectors.count()) return std::nullopt;
    for (std::size_t offset = 0; offset < sectors.size(); offset += kEntrySize) {
      entries.push_back(sectors.sector(number) + offset);
    }
    const std::optional<std::uint32_t> next = sectors.next(number);
    if (!next) return std::nullopt;
    number = *next;
  }
  return entries;
}

// The longest path of links from the root, and the streams on the way; an
// entry that two links reach is taken once, as the first reaches it.
CompoundDirectory shapeOf(const std::vector<const std::uint8_t*>& entries) {
  CompoundDirectory shape;
  std::vector<bool> seen(entries.size(), false);
  std::vector<std::pair<std::uint32_t, std::size_t>> pending = {{0, 1}};  // entry, its depth
  while (!pending.empty()) {
    const auto [index, depth] = pending.back();
    pending.pop_back();
    if (index >= entries.size() || seen[index]) continue;
    seen[index] = true;
    const std::uint8_t* entry = entries[index];
    shape.depth = std::max(shape.depth, depth);
    const std::uint8_t type = entry[66];
    if (type == kStream) ++shape.streams;
    for (const std::size_t link : {68, 72}) {
      if (const std::uint32_t sibling = little32(entry + link); sibling != kNoEntry) {
        pending.emplace_back(sibling, depth + 1);
      }
    }
    const std::uint32_t child = little32(entry + 76);
    if ((type == kStorage || type == kRoot) && child != kNoEntry) pending.emplace_back(child, depth + 1);
  }
  return shape;
}

}  // namespace

std::optional<CompoundDirectory> readCompoundDirectory(std::span<const std::uint8_t> file) {
  constexpr std::size_t kHeaderSize = 512;
  if (file.size() < kHeaderSize) return std::nullopt;
  const unsigned shift = file[30] | file[31] << 8;
  // Version 3 files have sectors of 512 bytes, version 4 files of 4096.
  if ((shift != 9 && shift != 12) || file.size() < std::size_t{1} << shift) return std::nullopt;
  Sectors sectors(file, shift);
  if (!sectors.readFatSectors(little32(file.data() + 44), little32(file.data() + 68))) return std::nullopt;
  const auto entries = directoryEntries(sectors, little32(file.data() + 48));
  if (!entries || entries->empty() || (*entries)[0][66] != kRoot) return std::nullopt;
  return shapeOf(*entries);
}

}  // namespace kestrio::pictures
