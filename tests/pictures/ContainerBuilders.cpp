#include "tests/pictures/ContainerBuilders.h"

#include <zlib.h>

#include <stdexcept>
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

Bytes rawDeflated(const Bytes& bytes) {
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
  Bytes deflated(deflateBound(&stream, bytes.size()));
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = deflated.data();
  stream.avail_out = static_cast<uInt>(deflated.size());
  const int result = deflate(&stream, Z_FINISH);
  deflated.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate");
  return deflated;
}

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::size_t kSector = 512;

Bytes directoryEntry(const std::string& name, std::uint8_t type, std::uint32_t rightSibling, std::uint32_t child,
                     std::uint32_t start, std::uint64_t size) {
  Bytes entry;
  for (const char character : name) appendLittle(entry, static_cast<std::uint8_t>(character), 2);
  entry.resize(64, 0);
  appendLittle(entry, 2 * (name.size() + 1), 2);  // name length with its terminating zero
  entry.push_back(type);
  entry.push_back(1);             // black
  appendLittle(entry, kFree, 4);  // left sibling
  appendLittle(entry, rightSibling, 4);
  appendLittle(entry, child, 4);
  entry.resize(116, 0);  // class, state bits, times
  appendLittle(entry, start, 4);
  appendLittle(entry, size, 8);
  return entry;
}

}  // namespace

Bytes zipArchive(const std::vector<ZipMember>& members) {
  Bytes archive;
  Bytes directory;
  for (const ZipMember& member : members) {
    const Bytes data = member.deflated ? rawDeflated(member.bytes) : member.bytes;
    const std::uint32_t crc =
        static_cast<std::uint32_t>(crc32(0, member.bytes.data(), static_cast<uInt>(member.bytes.size())));
    const auto header = [&](Bytes& to, bool central) {
      appendLittle(to, central ? 0x02014B50 : 0x04034B50, 4);
      if (central) appendLittle(to, 20, 2);  // made by
      appendLittle(to, 20, 2);               // needed to extract
      appendLittle(to, 0, 2);                // flags
      appendLittle(to, member.deflated ? 8 : 0, 2);
      appendLittle(to, 0, 2);     // time
      appendLittle(to, 0x21, 2);  // date: 1980-01-01
      appendLittle(to, crc, 4);
      appendLittle(to, data.size(), 4);
      appendLittle(to, central && member.statedSize != 0 ? member.statedSize : member.bytes.size(), 4);
      appendLittle(to, member.name.size(), 2);
      appendLittle(to, 0, 2);  // extra field
      if (central) {
        appendLittle(to, 0, 2);  // comment
        appendLittle(to, 0, 2);  // disk
        appendLittle(to, 0, 2);  // internal attributes
        appendLittle(to, 0, 4);  // external attributes
        appendLittle(to, archive.size(), 4);
      }
      to.insert(to.end(), member.name.begin(), member.name.end());
    };
    header(directory, true);
    header(archive, false);
    append(archive, data);
  }
  const std::size_t directoryOffset = archive.size();
  append(archive, directory);
  appendLittle(archive, 0x06054B50, 4);
  appendLittle(archive, 0, 2);  // this disk
  appendLittle(archive, 0, 2);  // the directory's disk
  appendLittle(archive, members.size(), 2);
  appendLittle(archive, members.size(), 2);
  appendLittle(archive, directory.size(), 4);
  appendLittle(archive, directoryOffset, 4);
  appendLittle(archive, 0, 2);  // comment
  return archive;
}

Bytes compoundFile(const std::vector<CompoundStream>& streams, SectorOrder order) {
  std::vector<std::size_t> sectorCounts;
  std::size_t dataSectors = 0;
  for (const CompoundStream& stream : streams) {
    if (stream.bytes.size() < 4096) throw std::invalid_argument("a stream below 4096 bytes needs the mini stream");
    sectorCounts.push_back((stream.bytes.size() + kSector - 1) / kSector);
    dataSectors += sectorCounts.back();
  }
  const std::size_t directorySectors = (streams.size() + 1 + 3) / 4;
  std::size_t fatSectors = 1;
  while (fatSectors * (kSector / 4) < fatSectors + directorySectors + dataSectors) ++fatSectors;
  if (fatSectors > 109) throw std::invalid_argument("too many sectors for the header's FAT list");
  const std::size_t firstData = fatSectors + directorySectors;

  // The file order of the data sectors: which stream's which sector.
  std::vector<std::pair<std::size_t, std::size_t>> slots;
  if (order == SectorOrder::interleaved) {
    for (std::size_t round = 0; slots.size() < dataSectors; ++round) {
      for (std::size_t stream = 0; stream < streams.size(); ++stream) {
        if (round < sectorCounts[stream]) slots.emplace_back(stream, round);
      }
    }
  } else {
    for (std::size_t stream = 0; stream < streams.size(); ++stream) {
      for (std::size_t index = 0; index < sectorCounts[stream]; ++index) {
        slots.emplace_back(stream, order == SectorOrder::backwards ? sectorCounts[stream] - 1 - index : index);
      }
    }
  }
  std::vector<std::vector<std::uint32_t>> chains(streams.size());
  for (std::size_t stream = 0; stream < streams.size(); ++stream) chains[stream].resize(sectorCounts[stream]);
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    chains[slots[slot].first][slots[slot].second] = static_cast<std::uint32_t>(firstData + slot);
  }

  std::vector<std::uint32_t> fat(fatSectors * (kSector / 4), kFree);
  for (std::size_t sector = 0; sector < fatSectors; ++sector) fat[sector] = kFatSector;
  for (std::size_t sector = 0; sector < directorySectors; ++sector) {
    fat[fatSectors + sector] =
        sector + 1 < directorySectors ? static_cast<std::uint32_t>(fatSectors + sector + 1) : kEndOfChain;
  }
  for (const auto& chain : chains) {
    for (std::size_t index = 0; index < chain.size(); ++index) {
      fat[chain[index]] = index + 1 < chain.size() ? chain[index + 1] : kEndOfChain;
    }
  }

  Bytes file = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  file.resize(24, 0);             // class
  appendLittle(file, 0x3E, 2);    // minor version
  appendLittle(file, 3, 2);       // major version: 512-byte sectors
  appendLittle(file, 0xFFFE, 2);  // little-endian
  appendLittle(file, 9, 2);       // sector shift
  appendLittle(file, 6, 2);       // mini sector shift
  file.resize(40, 0);             // reserved
  appendLittle(file, 0, 4);       // directory sectors (version 4 only)
  appendLittle(file, fatSectors, 4);
  appendLittle(file, fatSectors, 4);   // first directory sector
  appendLittle(file, 0, 4);            // transaction signature
  appendLittle(file, 4096, 4);         // mini stream cutoff
  appendLittle(file, kEndOfChain, 4);  // first mini FAT sector
  appendLittle(file, 0, 4);            // mini FAT sectors
  appendLittle(file, kEndOfChain, 4);  // first DIFAT sector
  appendLittle(file, 0, 4);            // DIFAT sectors
  for (std::size_t index = 0; index < 109; ++index) appendLittle(file, index < fatSectors ? index : kFree, 4);

  for (const std::uint32_t entry : fat) appendLittle(file, entry, 4);
  Bytes directory = directoryEntry("Root Entry", 5, kFree, streams.empty() ? kFree : 1, kEndOfChain, 0);
  for (std::size_t stream = 0; stream < streams.size(); ++stream) {
    const auto right = stream + 1 < streams.size() ? static_cast<std::uint32_t>(stream + 2) : kFree;
    append(directory,
           directoryEntry(streams[stream].name, 2, right, kFree, chains[stream][0], streams[stream].bytes.size()));
  }
  directory.resize(directorySectors * kSector, 0);
  for (std::size_t entry = streams.size() + 1; entry < directorySectors * 4; ++entry) {
    putLittle(directory, entry * 128 + 68, kFree, 4);
    putLittle(directory, entry * 128 + 72, kFree, 4);
    putLittle(directory, entry * 128 + 76, kFree, 4);
  }
  append(file, directory);
  for (const auto& [stream, index] : slots) {
    Bytes sector(streams[stream].bytes.begin() + static_cast<std::ptrdiff_t>(index * kSector),
                 streams[stream].bytes.begin() +
                     static_cast<std::ptrdiff_t>(std::min((index + 1) * kSector, streams[stream].bytes.size())));
    sector.resize(kSector, 0);
    append(file, sector);
  }
  return file;
}

}  // namespace kestrio::testing
