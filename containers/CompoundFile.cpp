/*
 * Opens a compound file by reading its tables once and working out, for each stream, the list of
 * sectors that holds its bytes. The steps run in a fixed order, each using what the ones before
 * left in Layout or Reading. Reading lasts only while the file is opened, Layout as long as the
 * CompoundFile. openStream then hands out a StreamSource, which turns offsets into file positions
 * through the stored chain without reading the tables again. Small streams sit in 64-byte mini
 * sectors inside the root's own stream, so their reads go through two chains.
 */
#include "containers/CompoundFile.h"

#include <algorithm>
#include <array>
#include <new>

namespace kestrio::containers {
namespace {

constexpr std::uint32_t kLastSector = 0xFFFFFFFA;  // higher numbers mark free, end and table sectors
constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;
constexpr std::size_t kHeaderFatSlots = 109;
constexpr std::size_t kEntrySize = 128;
constexpr std::size_t kMiniSectorShift = 6;
// A directory of more entries takes more memory than the tool allows a
// container; no document holds a hundredth of them.
constexpr std::size_t kMostEntries = std::size_t{1} << 20;

enum EntryType : std::uint8_t { kStorage = 1, kStream = 2, kRoot = 5 };

// Each byte is widened first, so that a top byte of 0x80 or more does not shift into an int's sign
// bit.
std::uint32_t little32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint64_t little64(const std::uint8_t* bytes) {
  return little32(bytes) | static_cast<std::uint64_t>(little32(bytes + 4)) << 32;
}

// The directory's UTF-16 name, as UTF-8; a lone surrogate becomes U+FFFD.
std::string entryName(const std::uint8_t* entry) {
  // Bytes 64 and 65 give the name's length in bytes; the cap of 32 units keeps a false length
  // inside the 64-byte name field.
  const std::size_t units = std::min<std::size_t>((entry[64] | entry[65] << 8) / 2, 32);
  std::string name;
  for (std::size_t at = 0; at < units; ++at) {
    std::uint32_t code = entry[2 * at] | entry[2 * at + 1] << 8;
    if (code == 0) break;
    if (code >= 0xD800 && code < 0xDC00 && at + 1 < units) {
      const std::uint32_t low = entry[2 * at + 2] | entry[2 * at + 3] << 8;
      if (low >= 0xDC00 && low < 0xE000) {
        // A pair gives one code point: 0xD83D and 0xDE00 become 0x10000 + 0xF400 + 0x200 =
        // 0x1F600.
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        ++at;
      }
    }
    if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;
    if (code < 0x80) {
      name += static_cast<char>(code);
    } else if (code < 0x800) {
      name += static_cast<char>(0xC0 | code >> 6);
      name += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      name += static_cast<char>(0xE0 | code >> 12);
      name += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      name += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      name += static_cast<char>(0xF0 | code >> 18);
      name += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      name += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      name += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return name;
}

// A table of sector numbers, each sector claimed by one chain at most.
struct SectorTable {
  std::vector<std::uint32_t> next;  // the FAT or the mini FAT
  std::vector<bool> claimed;        // one per sector that exists
  std::size_t count = 0;            // the sectors that exist

  // The `needed` sectors of the chain from `first`, claimed.
  CompoundFault follow(std::uint32_t first, std::uint64_t needed, std::vector<std::uint32_t>& chain) {
    // A stated size larger than the file can hold fails before anything is reserved, so the memory
    // is bounded by the sectors that exist.
    if (needed > count) return CompoundFault::chainShort;
    chain.reserve(static_cast<std::size_t>(needed));
    // The walk stops at `needed` sectors without looking at the link after the last, so a chain
    // longer than its size is accepted.
    for (std::uint32_t number = first; chain.size() < needed; number = next[number]) {
      if (number > kLastSector) return CompoundFault::chainShort;
      if (number >= count || number >= next.size()) return CompoundFault::chainLeavesFile;
      // The linear search runs once at most, since the walk ends here. It tells a sector of this
      // chain from one that an earlier chain took.
      if (claimed[number]) {
        return std::find(chain.begin(), chain.end(), number) != chain.end() ? CompoundFault::chainLoops
                                                                            : CompoundFault::chainShared;
      }
      // Claims stay even when the chain fails later, and the sectors found so far stay in `chain`,
      // which readDirectory relies on.
      claimed[number] = true;
      chain.push_back(number);
    }
    return CompoundFault::none;
  }
};

// The sectors of 1 << shift bytes that `size` bytes take, for any size.
std::uint64_t sectorsFor(std::uint64_t size, unsigned shift) {
  // Rounds up without adding to `size` first, which could overflow: with shift 9, 1000 bytes take
  // 1 + 1 = 2 sectors and 1024 bytes take 2 + 0.
  return (size >> shift) + ((size & ((std::uint64_t{1} << shift) - 1)) != 0 ? 1 : 0);
}

// A directory entry, with the links and the data that the walk needs.
struct Entry {
  // The first three are indexes into the directory. start is a sector number, in the FAT or the
  // mini FAT as the stream's size decides.
  std::uint32_t left, right, child, start;
  std::uint64_t size;
  std::uint8_t type;
  std::string name;
  std::string sortKey;  // the directory's order: shorter names first, then by their upper case
};

// A plain byte comparison of two keys gives the order: the unit count leads, and each unit goes
// high byte first. "B" sorts before "AA" because it has fewer units. Only a to z are folded to
// upper case.
std::string sortKeyOf(const std::uint8_t* entry) {
  const std::size_t units = std::min<std::size_t>((entry[64] | entry[65] << 8) / 2, 32);
  std::string key(1, static_cast<char>(units));
  for (std::size_t at = 0; at < units; ++at) {
    std::uint32_t code = entry[2 * at] | entry[2 * at + 1] << 8;
    if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
    key += static_cast<char>(code >> 8);
    key += static_cast<char>(code & 0xFF);
  }
  return key;
}

// A storage's children, the tree of siblings under it, in the directory's
// order of names; an entry already `seen` through another link is left out.
std::vector<std::uint32_t> childrenOf(const std::vector<Entry>& entries, std::uint32_t parent,
                                      std::vector<bool>& seen) {
  std::vector<std::uint32_t> children;
  std::vector<std::uint32_t> pending = {entries[parent].child};
  while (!pending.empty()) {
    const std::uint32_t index = pending.back();
    pending.pop_back();
    // A link to nothing, such as 0xFFFFFFFF, falls outside the entries, and `seen` ends a tree
    // that links back into itself.
    if (index >= entries.size() || seen[index]) continue;
    seen[index] = true;
    children.push_back(index);
    pending.push_back(entries[index].left);
    pending.push_back(entries[index].right);
  }
  std::sort(children.begin(), children.end(),
            [&](std::uint32_t a, std::uint32_t b) { return entries[a].sortKey < entries[b].sortKey; });
  return children;
}

}  // namespace

// What openStream and its sources still need once the file is open. chains and mini run parallel
// to streams_: one index means the same stream in all three.
struct CompoundFile::Layout {
  unsigned shift = 9;
  std::uint64_t miniCutoff = 4096;
  SectorTable fat;
  SectorTable miniFat;
  std::vector<std::uint32_t> miniStream;           // the root's chain, which holds the mini sectors
  std::vector<std::vector<std::uint32_t>> chains;  // one per stream
  std::vector<bool> mini;                          // per stream: in mini sectors

  // The header takes up the space of one sector, so sector 0 starts at byte 512 with shift 9 and
  // at 4096 with shift 12.
  std::uint64_t sectorOffset(std::uint32_t number) const { return (std::uint64_t{number} + 1) << shift; }
};

namespace {

// A stream's bytes through its chain, consecutive sectors read in one piece.
class StreamSource final : public RandomAccessSource {
 public:
  // Keeps references to the file, the layout and the chain, so all three must outlive it. The
  // chain must hold as many sectors as `size` needs.
  StreamSource(RandomAccessSource& file, const CompoundFile::Layout& layout, const std::vector<std::uint32_t>& chain,
               bool mini, std::uint64_t size)
      : file_(file), layout_(layout), chain_(chain), mini_(mini), size_(size) {}

  std::uint64_t size() const override { return size_; }

  // Returns the bytes read, fewer than asked at the stream's end or after a short read. Take
  // 512-byte sectors, the chain 5, 6, 9, a size of 1200 and 1000 bytes wanted from offset 100.
  // Sector 5 gives a run of 412 and sector 6, next to it, makes that 924, read at 6 * 512 + 100 =
  // 3172. The next pass takes the other 76 from sector 9, at 10 * 512 = 5120.
  std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> destination) override {
    std::size_t done = 0;
    while (done < destination.size() && offset < size_) {
      const unsigned shift = mini_ ? kMiniSectorShift : layout_.shift;
      const std::uint64_t unit = std::uint64_t{1} << shift;
      std::size_t index = static_cast<std::size_t>(offset >> shift);
      const std::uint64_t within = offset & (unit - 1);
      std::uint64_t run = unit - within;
      // The run stops growing once it covers the request, so a small read does not scan a long
      // chain.
      while (index + 1 < chain_.size() && chain_[index + 1] == chain_[index] + 1 && run < destination.size() - done) {
        ++index;
        run += unit;
      }
      const std::size_t first = static_cast<std::size_t>(offset >> shift);
      const std::size_t count =
          static_cast<std::size_t>(std::min<std::uint64_t>({run, destination.size() - done, size_ - offset}));
      const std::uint64_t position = (std::uint64_t{chain_[first]} << shift) + within;
      // Regular sectors lie one unit further on, past the header. Mini sectors count from the mini
      // stream's own start and get no such shift.
      const std::size_t got = mini_ ? readMini(position, destination.subspan(done, count))
                                    : file_.readAt(position + unit, destination.subspan(done, count));
      done += got;
      offset += got;
      // This also ends the loop when nothing was read, which would otherwise repeat for ever.
      if (got < count) break;
    }
    return done;
  }

 private:
  // Bytes of the mini stream from `position`, itself in regular sectors.
  std::size_t readMini(std::uint64_t position, std::span<std::uint8_t> destination) {
    // Neighbouring mini sectors can cross into a regular sector that lies elsewhere in the file,
    // so the read goes through the root's chain. Passing false for `mini` keeps the recursion to
    // one level.
    StreamSource miniStream(file_, layout_, layout_.miniStream, false,
                            std::uint64_t{layout_.miniStream.size()} << layout_.shift);
    return miniStream.readAt(position, destination);
  }

  RandomAccessSource& file_;
  const CompoundFile::Layout& layout_;
  const std::vector<std::uint32_t>& chain_;
  bool mini_;
  std::uint64_t size_;
};

}  // namespace

// Without a default in the switch, a compiler can warn of a fault that has no text; the last
// return serves values outside the enum.
const char* describe(CompoundFault fault) {
  switch (fault) {
    case CompoundFault::none: return "is whole";
    case CompoundFault::notCompoundFile: return "has no compound file's header";
    case CompoundFault::damagedHeader: return "has a damaged header";
    case CompoundFault::damagedFat: return "has a damaged sector table";
    case CompoundFault::damagedDirectory: return "has a damaged directory";
    case CompoundFault::nestedTooDeep: return "has storages nested deeper than 256 levels";
    case CompoundFault::chainLoops: return "has a sector chain that loops";
    case CompoundFault::chainLeavesFile: return "has a sector past the file's end";
    case CompoundFault::chainShort: return "has fewer sectors than its size needs";
    case CompoundFault::chainShared: return "shares sectors with another stream";
    case CompoundFault::readFailed: return "cannot be read";
    case CompoundFault::outOfMemory: return "has tables too large to hold";
  }
  return "is damaged";
}

// Running out of memory while reading becomes a fault like the others instead of leaving the
// constructor as an exception.
CompoundFile::CompoundFile(RandomAccessSource& source) : source_(source), layout_(std::make_unique<Layout>()) {
  try {
    read();
  } catch (const std::bad_alloc&) {
    fault_ = CompoundFault::outOfMemory;
  }
  // A walk that failed halfway has already added streams. Clearing them leaves streams() empty and
  // makes openStream give null for every index.
  if (fault_ != CompoundFault::none) streams_.clear();
}

// Defined here because the unique_ptr can delete a Layout only where that type is complete.
CompoundFile::~CompoundFile() = default;

struct CompoundFile::Reading {
  std::array<std::uint8_t, 512> header{};
  unsigned version = 0;
  std::vector<std::uint8_t> sector;  // one sector of the file's size, read into
  std::vector<Entry> entries;
  RandomAccessSource& source;
  const Layout& layout;

  // Replaces what `sector` held and succeeds only for a whole sector. The range check also turns
  // away the markers above kLastSector. readHeader must have set the sector's size and fat.count
  // first.
  bool readSector(std::uint32_t number) {
    return number < layout.fat.count && source.readAt(layout.sectorOffset(number), sector) == sector.size();
  }
};

void CompoundFile::read() {
  Reading reading{{}, 0, {}, {}, source_, *layout_};
  for (const auto step : {&CompoundFile::readHeader, &CompoundFile::readFat, &CompoundFile::readDirectory,
                          &CompoundFile::readMiniStream, &CompoundFile::takeStreams}) {
    fault_ = (this->*step)(reading);
    if (fault_ != CompoundFault::none) return;
  }
}

CompoundFault CompoundFile::readHeader(Reading& reading) {
  Layout& layout = *layout_;
  std::array<std::uint8_t, 512>& header = reading.header;
  if (source_.readAt(0, header) != header.size()) {
    return CompoundFault::notCompoundFile;
  }
  constexpr std::array<std::uint8_t, 8> signature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (!std::equal(signature.begin(), signature.end(), header.begin())) {
    return CompoundFault::notCompoundFile;
  }
  reading.version = header[26] | header[27] << 8;
  layout.shift = header[30] | header[31] << 8;
  // Version 3 files have sectors of 512 bytes, version 4 files of 4096.
  if ((layout.shift != 9 && layout.shift != 12) || (header[32] | header[33] << 8) != kMiniSectorShift) {
    return CompoundFault::damagedHeader;
  }
  const std::size_t sectorSize = std::size_t{1} << layout.shift;
  reading.sector.resize(sectorSize);
  const std::uint64_t fileSize = source_.size();
  // Keeps the subtraction below from wrapping around.
  if (fileSize < sectorSize) {
    return CompoundFault::damagedHeader;
  }
  // The header's space is not counted, nor is a partial sector at the end: 5200 bytes in sectors
  // of 512 give 10 - 1 = 9.
  const std::uint64_t sectors = fileSize / sectorSize - 1;
  if (sectors > kLastSector) {
    return CompoundFault::damagedHeader;
  }
  layout.fat.count = static_cast<std::size_t>(sectors);
  layout.fat.claimed.assign(layout.fat.count, false);
  // takeStreams looks up streams smaller than this in the mini FAT, the others in the FAT.
  layout.miniCutoff = little32(header.data() + 56);
  return CompoundFault::none;
}

CompoundFault CompoundFile::readFat(Reading& reading) {
  Layout& layout = *layout_;
  // The FAT's sectors: the header's 109, then those the DIFAT chain lists.
  // Each DIFAT sector lists at least one FAT sector, so a chain that loops
  // runs out of FAT sectors to list.
  const std::uint32_t fatSectors = little32(reading.header.data() + 44);
  // Checked before the reserve, so that a false count cannot ask for more memory than the file's
  // size justifies.
  if (fatSectors > layout.fat.count) {
    return CompoundFault::damagedFat;
  }
  std::vector<std::uint32_t> fatPlaces;
  fatPlaces.reserve(fatSectors);
  for (std::size_t slot = 0; slot < kHeaderFatSlots && fatPlaces.size() < fatSectors; ++slot) {
    fatPlaces.push_back(little32(reading.header.data() + 76 + 4 * slot));
  }
  const std::size_t perSector = reading.sector.size() / 4;
  // A DIFAT sector's last slot names the next one, and reading.sector still holds the sector just
  // listed when the loop takes it. With 512-byte sectors each lists 127, so 300 FAT sectors are
  // 109 from the header, 127 from the first DIFAT sector and 64 from the second.
  for (std::uint32_t difat = little32(reading.header.data() + 68); fatPlaces.size() < fatSectors;
       difat = little32(reading.sector.data() + 4 * (perSector - 1))) {
    if (!reading.readSector(difat)) {
      return CompoundFault::damagedFat;
    }
    for (std::size_t slot = 0; slot + 1 < perSector && fatPlaces.size() < fatSectors; ++slot) {
      fatPlaces.push_back(little32(reading.sector.data() + 4 * slot));
    }
  }
  layout.fat.next.reserve(std::size_t{fatSectors} * perSector);
  // The listed order must be kept, so that next[n] is the link of sector n. At 128 links per
  // sector, sector 300 has slot 44 of the third FAT sector.
  for (const std::uint32_t place : fatPlaces) {
    if (!reading.readSector(place)) {
      return CompoundFault::damagedFat;
    }
    for (std::size_t slot = 0; slot < perSector; ++slot)
      layout.fat.next.push_back(little32(reading.sector.data() + 4 * slot));
  }
  return CompoundFault::none;
}

CompoundFault CompoundFile::readDirectory(Reading& reading) {
  Layout& layout = *layout_;
  const std::size_t sectorSize = reading.sector.size();
  // The directory, its chain as long as the file allows.
  std::vector<Entry>& entries = reading.entries;
  std::vector<std::uint32_t> chain;
  // No stated length is used for the directory, so follow is asked for the longest chain allowed:
  // 2^20 entries fill 262144 sectors of 512 bytes.
  const std::size_t mostSectors = std::min(layout.fat.count, kMostEntries * kEntrySize / sectorSize);
  const CompoundFault fault = layout.fat.follow(little32(reading.header.data() + 48), mostSectors, chain);
  // A chain that ends before that limit is the normal case here, and follow reports it as
  // chainShort.
  if (chain.empty() || (fault != CompoundFault::chainShort && fault != CompoundFault::none)) {
    return CompoundFault::damagedDirectory;
  }
  // The chain filled the limit and still links onward. If the entry limit cut it, the directory is
  // too large to hold; if it has used every sector of the file, it cannot be valid.
  if (chain.size() == mostSectors && layout.fat.next[chain.back()] <= kLastSector) {
    return mostSectors < layout.fat.count ? CompoundFault::outOfMemory : CompoundFault::damagedDirectory;
  }
  entries.reserve(chain.size() * (sectorSize / kEntrySize));
  for (const std::uint32_t number : chain) {
    if (!reading.readSector(number)) {
      return CompoundFault::readFailed;
    }
    for (std::size_t at = 0; at < sectorSize; at += kEntrySize) {
      const std::uint8_t* raw = reading.sector.data() + at;
      std::uint64_t size = little64(raw + 120);
      // Version 3 files may leave garbage in the size's high half.
      if (reading.version == 3) size &= 0xFFFFFFFF;
      // Other entries keep an empty name and key, which spares the work for unused slots; the walk
      // passes over them.
      const bool named = raw[66] == kStorage || raw[66] == kStream;
      entries.push_back({little32(raw + 68), little32(raw + 72), little32(raw + 76), little32(raw + 116), size, raw[66],
                         named ? entryName(raw) : std::string(), named ? sortKeyOf(raw) : std::string()});
    }
  }
  // Entry 0 exists because the chain has at least one sector. The later steps take the root from
  // this index.
  if (entries[0].type != kRoot) {
    return CompoundFault::damagedDirectory;
  }
  return CompoundFault::none;
}

CompoundFault CompoundFile::readMiniStream(Reading& reading) {
  Layout& layout = *layout_;
  const std::size_t perSector = reading.sector.size() / 4;
  const std::vector<Entry>& entries = reading.entries;
  // The mini FAT and the mini stream, which the root's chain holds.
  std::vector<std::uint32_t> chain;
  const std::uint64_t miniFatSectors = little32(reading.header.data() + 64);
  const std::uint32_t firstMiniFat = little32(reading.header.data() + 60);
  // A first sector above kLastSector means that there is no mini FAT, whatever the count says.
  if (miniFatSectors > 0 && firstMiniFat <= kLastSector) {
    if (layout.fat.follow(firstMiniFat, miniFatSectors, chain) != CompoundFault::none) {
      return CompoundFault::damagedFat;
    }
    layout.miniFat.next.reserve(chain.size() * perSector);
    for (const std::uint32_t number : chain) {
      if (!reading.readSector(number)) {
        return CompoundFault::readFailed;
      }
      for (std::size_t slot = 0; slot < perSector; ++slot) {
        layout.miniFat.next.push_back(little32(reading.sector.data() + 4 * slot));
      }
    }
  }
  const std::uint64_t rootSectors = sectorsFor(entries[0].size, layout.shift);
  // A broken mini stream is no fault of the whole file. Once it is cleared, the count below
  // becomes 0, so small streams that are not empty get chainShort while larger ones can still be
  // read.
  if (rootSectors > 0 && layout.fat.follow(entries[0].start, rootSectors, layout.miniStream) != CompoundFault::none) {
    layout.miniStream.clear();
  }
  // Only whole mini sectors count: a root of 1000 bytes, held in two sectors of 512, gives 1000 /
  // 64 = 15.
  layout.miniFat.count = static_cast<std::size_t>(
      std::min<std::uint64_t>(entries[0].size, std::uint64_t{layout.miniStream.size()} << layout.shift) >>
      kMiniSectorShift);
  layout.miniFat.claimed.assign(layout.miniFat.count, false);
  return CompoundFault::none;
}

CompoundFault CompoundFile::takeStreams(Reading& reading) {
  Layout& layout = *layout_;
  const std::vector<Entry>& entries = reading.entries;
  // Down the trees: each storage's children are a tree of siblings, taken
  // in the directory's order of names whatever the tree's shape, and a
  // storage's own children before its next sibling. An entry that two links
  // reach is taken once, as the first reaches it.
  std::vector<bool> seen(entries.size(), false);
  // The root is marked so that no link can bring it back as a child.
  seen[0] = true;
  struct Storage {
    std::uint32_t parent;
    std::uint32_t depth;
    std::uint32_t entry;
  };
  struct Step {
    std::uint32_t entry;
    std::uint32_t storage;  // the index in `storages` of the one it belongs to
  };
  // Index 0 is the root. The path loop below stops there, so the root adds nothing to a path.
  std::vector<Storage> storages = {{kNoEntry, 0, 0}};
  std::vector<Step> steps;
  const auto pushChildren = [&](std::uint32_t parent, std::uint32_t storage) {
    const std::vector<std::uint32_t> children = childrenOf(entries, parent, seen);
    // Pushed in reverse because the stack gives back the last first: A, B and C come off in that
    // order, and what A pushes comes off before B.
    for (auto child = children.rbegin(); child != children.rend(); ++child) steps.push_back({*child, storage});
  };
  pushChildren(0, 0);
  // Paths of storages nested as deep as allowed, for every entry, could take
  // gigabytes.
  constexpr std::size_t kMostPathBytes = std::size_t{16} << 20;
  std::size_t pathBytes = 0;
  while (!steps.empty()) {
    const Step step = steps.back();
    steps.pop_back();
    const Entry& entry = entries[step.entry];
    if (entry.type == kStorage) {
      const std::uint32_t depth = storages[step.storage].depth + 1;
      // Storages directly under the root have depth 1, so 256 levels pass and the 257th fails the
      // whole file, not just its own branch.
      if (depth > kDeepestStorage) {
        return CompoundFault::nestedTooDeep;
      }
      storages.push_back({step.storage, depth, step.entry});
      // `storages` only grows, so this index stays valid for the steps that wait on the stack.
      pushChildren(step.entry, static_cast<std::uint32_t>(storages.size() - 1));
      continue;
    }
    if (entry.type != kStream) continue;
    CompoundStream stream;
    // Goes from the innermost storage outwards, putting each name in front: for stream C in B in
    // A, the path is "B/", then "A/B/", then "A/B/C".
    for (std::uint32_t at = step.storage; at != 0; at = storages[at].parent) {
      stream.path.insert(0, entries[storages[at].entry].name + "/");
    }
    stream.path += entry.name;
    // The limit is on the sum over all streams, not on one path.
    if ((pathBytes += stream.path.size()) > kMostPathBytes) {
      return CompoundFault::outOfMemory;
    }
    stream.size = entry.size;
    const bool mini = entry.size < layout.miniCutoff;
    std::vector<std::uint32_t> chain;
    // An empty stream gets an empty chain and no fault, whatever its start says.
    if (entry.size > 0) {
      SectorTable& table = mini ? layout.miniFat : layout.fat;
      const unsigned shift = mini ? kMiniSectorShift : layout.shift;
      // A fault stays with this stream and the walk goes on. Sectors are claimed in walk order, so
      // of two streams that share one, the later gets the fault.
      stream.fault = table.follow(entry.start, sectorsFor(entry.size, shift), chain);
    }
    // The three lists grow together, faulty streams included, or openStream would pair a stream
    // with another's chain.
    layout.chains.push_back(std::move(chain));
    layout.mini.push_back(mini);
    streams_.push_back(std::move(stream));
  }
  return CompoundFault::none;
}

// An index out of range gives null too. The result also refers to the source this file was opened
// on, which must outlive it.
std::unique_ptr<RandomAccessSource> CompoundFile::openStream(std::size_t index) const {
  if (index >= streams_.size() || streams_[index].fault != CompoundFault::none) return nullptr;
  return std::make_unique<StreamSource>(source_, *layout_, layout_->chains[index], layout_->mini[index],
                                        streams_[index].size);
}

}  // namespace kestrio::containers
