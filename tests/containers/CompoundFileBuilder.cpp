#include "tests/containers/CompoundFileBuilder.h"

#include <algorithm>
#include <utility>

namespace kestrio::testing {
namespace {

void appendLittle(Bytes& to, std::uint64_t value, int bytes) {
  for (int index = 0; index < bytes; ++index) to.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
}

void putLittle(Bytes& to, std::size_t at, std::uint64_t value, int bytes) {
  for (int index = 0; index < bytes; ++index) to[at + index] = static_cast<std::uint8_t>(value >> (8 * index));
}

void append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::size_t kSector = 512;

constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
constexpr std::size_t kPerSector = kSector / 4;  // sector numbers in a sector

Bytes directoryEntry(const DirectoryEntry& entry, std::uint8_t type, std::uint32_t start) {
  Bytes bytes;
  for (const char character : entry.name) appendLittle(bytes, static_cast<std::uint8_t>(character), 2);
  bytes.resize(64, 0);
  appendLittle(bytes, 2 * (entry.name.size() + 1), 2);  // name length with its terminating zero
  bytes.push_back(type);
  bytes.push_back(1);  // black
  appendLittle(bytes, entry.left, 4);
  appendLittle(bytes, entry.right, 4);
  appendLittle(bytes, entry.child, 4);
  bytes.resize(116, 0);  // class, state bits, times
  appendLittle(bytes, start, 4);
  appendLittle(bytes, entry.statedSize != 0 ? entry.statedSize : entry.bytes.size(), 8);
  return bytes;
}

// How many FAT and DIFAT sectors list themselves and `others` sectors.
std::pair<std::size_t, std::size_t> fatAndDifat(std::size_t others) {
  std::size_t fat = 1;
  const auto difat = [&] { return fat <= 109 ? 0 : (fat - 109 + kPerSector - 2) / (kPerSector - 1); };
  while (fat * kPerSector < fat + difat() + others) ++fat;
  return {fat, difat()};
}

// The file order of the data sectors: which stream's which sector.
std::vector<std::pair<std::size_t, std::size_t>> sectorSlots(const std::vector<std::size_t>& sectorCounts,
                                                             SectorOrder order) {
  std::size_t dataSectors = 0;
  for (const std::size_t count : sectorCounts) dataSectors += count;
  std::vector<std::pair<std::size_t, std::size_t>> slots;
  if (order == SectorOrder::interleaved) {
    for (std::size_t round = 0; slots.size() < dataSectors; ++round) {
      for (std::size_t stream = 0; stream < sectorCounts.size(); ++stream) {
        if (round < sectorCounts[stream]) slots.emplace_back(stream, round);
      }
    }
  } else {
    for (std::size_t stream = 0; stream < sectorCounts.size(); ++stream) {
      for (std::size_t index = 0; index < sectorCounts[stream]; ++index) {
        slots.emplace_back(stream, order == SectorOrder::backwards ? sectorCounts[stream] - 1 - index : index);
      }
    }
  }
  return slots;
}

Bytes compoundHeader(std::size_t fatSectors, std::size_t difatSectors, std::size_t firstMiniFat,
                     std::size_t miniFatSectors) {
  Bytes file;
  file.reserve(kSector);
  file.insert(file.end(), {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1});
  file.resize(24, 0);             // class
  appendLittle(file, 0x3E, 2);    // minor version
  appendLittle(file, 3, 2);       // major version: 512-byte sectors
  appendLittle(file, 0xFFFE, 2);  // little-endian
  appendLittle(file, 9, 2);       // sector shift
  appendLittle(file, 6, 2);       // mini sector shift
  file.resize(40, 0);             // reserved
  appendLittle(file, 0, 4);       // directory sectors (version 4 only)
  appendLittle(file, fatSectors, 4);
  appendLittle(file, fatSectors + difatSectors, 4);                         // first directory sector
  appendLittle(file, 0, 4);                                                 // transaction signature
  appendLittle(file, 4096, 4);                                              // mini stream cutoff
  appendLittle(file, miniFatSectors != 0 ? firstMiniFat : kEndOfChain, 4);  // first mini FAT sector
  appendLittle(file, miniFatSectors, 4);
  appendLittle(file, difatSectors != 0 ? fatSectors : kEndOfChain, 4);  // first DIFAT sector
  appendLittle(file, difatSectors, 4);
  for (std::size_t index = 0; index < 109; ++index) appendLittle(file, index < fatSectors ? index : kFree, 4);
  return file;
}

// The DIFAT sectors that list the FAT sectors past the header's 109.
Bytes difatSectors(std::size_t fatSectors, std::size_t difatSectors) {
  Bytes difat;
  std::size_t listed = 109;
  for (std::size_t sector = 0; sector < difatSectors; ++sector) {
    for (std::size_t slot = 0; slot + 1 < kPerSector; ++slot, ++listed) {
      appendLittle(difat, listed < fatSectors ? listed : kFree, 4);
    }
    appendLittle(difat, sector + 1 < difatSectors ? fatSectors + sector + 1 : kEndOfChain, 4);
  }
  return difat;
}

}  // namespace

Bytes compoundFile(const std::vector<CompoundStream>& streams, SectorOrder order) {
  std::vector<DirectoryEntry> directory = {
      {"Root Entry", true, {}, kNoEntry, kNoEntry, streams.empty() ? kNoEntry : 1}};
  for (std::size_t stream = 0; stream < streams.size(); ++stream) {
    const auto right = stream + 1 < streams.size() ? static_cast<std::uint32_t>(stream + 2) : kNoEntry;
    directory.push_back({streams[stream].name, false, streams[stream].bytes, kNoEntry, right, kNoEntry});
  }
  return compoundFile(directory, order);
}

Bytes compoundFile(const std::vector<DirectoryEntry>& given, SectorOrder order) {
  // Streams below 4096 bytes live in the mini stream, in 64-byte sectors
  // chained by the mini FAT; the root's own sectors hold the mini stream.
  std::vector<DirectoryEntry> directory = given;
  Bytes miniStream;
  std::vector<std::uint32_t> miniFat;
  std::vector<std::uint32_t> miniStarts(directory.size(), kEndOfChain);
  for (std::size_t entry = 1; entry < directory.size(); ++entry) {
    DirectoryEntry& small = directory[entry];
    if (small.storage || small.bytes.empty() || small.bytes.size() >= 4096) continue;
    const std::size_t start = miniStream.size() / 64;
    const std::size_t sectors = (small.bytes.size() + 63) / 64;
    for (std::size_t index = 0; index < sectors; ++index) {
      miniFat.push_back(index + 1 < sectors ? static_cast<std::uint32_t>(start + index + 1) : kEndOfChain);
    }
    miniStarts[entry] = static_cast<std::uint32_t>(start);
    append(miniStream, small.bytes);
    miniStream.resize(miniStream.size() + (64 - miniStream.size() % 64) % 64, 0);
    if (small.statedSize == 0) small.statedSize = small.bytes.size();
    small.bytes.clear();
  }
  if (!miniStream.empty()) directory[0].bytes = miniStream;
  const std::size_t miniFatSectors = (miniFat.size() + kPerSector - 1) / kPerSector;
  miniFat.resize(miniFatSectors * kPerSector, kFree);

  std::vector<std::size_t> sectorCounts;
  std::size_t dataSectors = 0;
  for (const DirectoryEntry& entry : directory) {
    sectorCounts.push_back((entry.bytes.size() + kSector - 1) / kSector);
    dataSectors += sectorCounts.back();
  }
  const std::size_t directorySectors = (directory.size() + 3) / 4;
  const auto [fatSectors, difatCount] = fatAndDifat(directorySectors + miniFatSectors + dataSectors);
  const std::size_t firstDirectory = fatSectors + difatCount;
  const std::size_t firstMiniFat = firstDirectory + directorySectors;
  const std::size_t firstData = firstMiniFat + miniFatSectors;

  const auto slots = sectorSlots(sectorCounts, order);
  std::vector<std::vector<std::uint32_t>> chains(directory.size());
  for (std::size_t entry = 0; entry < directory.size(); ++entry) chains[entry].resize(sectorCounts[entry]);
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    chains[slots[slot].first][slots[slot].second] = static_cast<std::uint32_t>(firstData + slot);
  }

  std::vector<std::uint32_t> fat(fatSectors * kPerSector, kFree);
  for (std::size_t sector = 0; sector < fatSectors; ++sector) fat[sector] = kFatSector;
  for (std::size_t sector = 0; sector < difatCount; ++sector) fat[fatSectors + sector] = kDifatSector;
  for (std::size_t sector = 0; sector < directorySectors; ++sector) {
    fat[firstDirectory + sector] =
        sector + 1 < directorySectors ? static_cast<std::uint32_t>(firstDirectory + sector + 1) : kEndOfChain;
  }
  for (std::size_t sector = 0; sector < miniFatSectors; ++sector) {
    fat[firstMiniFat + sector] =
        sector + 1 < miniFatSectors ? static_cast<std::uint32_t>(firstMiniFat + sector + 1) : kEndOfChain;
  }
  for (const auto& chain : chains) {
    for (std::size_t index = 0; index < chain.size(); ++index) {
      fat[chain[index]] = index + 1 < chain.size() ? chain[index + 1] : kEndOfChain;
    }
  }

  Bytes file = compoundHeader(fatSectors, difatCount, firstMiniFat, miniFatSectors);
  for (const std::uint32_t entry : fat) appendLittle(file, entry, 4);
  append(file, difatSectors(fatSectors, difatCount));
  for (std::size_t entry = 0; entry < directory.size(); ++entry) {
    const std::uint8_t type = entry == 0 ? 5 : directory[entry].storage ? 1 : 2;
    const std::uint32_t start = miniStarts[entry] != kEndOfChain ? miniStarts[entry]
                                : chains[entry].empty()          ? kEndOfChain
                                                                 : chains[entry][0];
    append(file, directoryEntry(directory[entry], type, start));
  }
  // Unused entries at the directory's end link nowhere.
  for (std::size_t entry = directory.size(); entry < directorySectors * 4; ++entry) {
    Bytes unused(128, 0);
    for (const std::size_t link : {68, 72, 76}) putLittle(unused, link, kFree, 4);
    append(file, unused);
  }
  for (const std::uint32_t entry : miniFat) appendLittle(file, entry, 4);
  for (const auto& [entry, index] : slots) {
    const Bytes& bytes = directory[entry].bytes;
    Bytes sector(bytes.begin() + static_cast<std::ptrdiff_t>(index * kSector),
                 bytes.begin() + static_cast<std::ptrdiff_t>(std::min((index + 1) * kSector, bytes.size())));
    sector.resize(kSector, 0);
    append(file, sector);
  }
  return file;
}

}  // namespace kestrio::testing
