#include "pictures/office/SlideDrawings.h"

#include <algorithm>
#include <map>
#include <optional>

#include "pictures/office/OfficeArtRecord.h"
#include "pictures/types/ByteOrder.h"

namespace kestrio::pictures {
namespace {

constexpr std::uint16_t kContainerVersion = 0xF;

// Record types of the PowerPoint Document stream and of its drawings.
enum RecordType : std::uint16_t {
  documentContainer = 0x03E8,
  slideContainer = 0x03EE,
  slidePersistAtom = 0x03F3,
  drawingGroup = 0x040B,  // PPDrawingGroup
  slideListWithText = 0x0FF0,
  persistDirectoryAtom = 0x1772,
  officeArtBStore = 0xF001,
  officeArtFbse = 0xF007,
  officeArtFopt = 0xF00B,
  officeArtSecondaryFopt = 0xF121,
  officeArtTertiaryFopt = 0xF122,
};

// The shape properties that name a BLIP of the store, counted from 1.
constexpr std::uint16_t kPictureBlip = 0x0104;  // pib
constexpr std::uint16_t kFillBlip = 0x0186;     // fillBlip
constexpr std::uint16_t kPropertyId = 0x3FFF;
constexpr std::uint16_t kPropertyIsBlip = 0x4000;
// Deeper than any slide's groups of shapes nest.
constexpr std::size_t kDeepestRecord = 64;

struct Record {
  std::uint16_t version = 0;
  std::uint16_t instance = 0;
  std::uint16_t type = 0;
  std::size_t dataAt = 0;
  std::size_t length = 0;  // of the data, cut to the bytes there are

  bool container() const { return version == kContainerVersion; }
};

std::optional<Record> recordAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  const std::optional<RecordHeader> header = recordHeaderAt(bytes, offset);
  if (!header) return std::nullopt;
  const std::size_t dataAt = offset + kRecordHeaderBytes;
  return Record{header->version, header->instance, header->type, dataAt,
                std::min<std::size_t>(header->length, bytes.size() - dataAt)};
}

// The records directly inside `parent`'s data, or of the whole stream.
std::vector<Record> children(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t length) {
  std::vector<Record> found;
  std::size_t position = from;
  while (position < from + length) {
    const auto record = recordAt(bytes.first(from + length), position);
    if (!record) break;
    found.push_back(*record);
    position = record->dataAt + record->length;
  }
  return found;
}

std::vector<Record> childrenOf(std::span<const std::uint8_t> bytes, const Record& parent) {
  return children(bytes, parent.dataAt, parent.length);
}

const Record* firstOf(const std::vector<Record>& records, std::uint16_t type) {
  const auto found = std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.type == type; });
  return found == records.end() ? nullptr : &*found;
}

// Where each persist object stands in the stream; a later directory, saved
// by a later edit, overrides an earlier.
std::map<std::uint32_t, std::uint32_t> persistOffsets(std::span<const std::uint8_t> bytes,
                                                      const std::vector<Record>& top) {
  std::map<std::uint32_t, std::uint32_t> offsets;
  for (const Record& record : top) {
    if (record.type != persistDirectoryAtom) continue;
    std::size_t position = record.dataAt;
    const std::size_t end = record.dataAt + record.length;
    while (end - position >= 4) {
      const std::uint32_t entry = littleEndian32(bytes.data() + position);
      const std::uint32_t first = entry & 0xFFFFF;
      const std::uint32_t count = entry >> 20;
      position += 4;
      for (std::uint32_t index = 0; index < count && end - position >= 4; ++index, position += 4) {
        offsets[first + index] = littleEndian32(bytes.data() + position);
      }
    }
  }
  return offsets;
}

// The BLIP store's numbers (from 1) of the pictures the slide's shapes name.
std::vector<std::uint32_t> blipsOfSlide(std::span<const std::uint8_t> bytes, const Record& slide) {
  std::vector<std::uint32_t> blips;
  std::vector<std::pair<Record, std::size_t>> stack = {{slide, 0}};
  while (!stack.empty()) {
    const auto [record, depth] = stack.back();
    stack.pop_back();
    for (const Record& child : childrenOf(bytes, record)) {
      if (child.container() && depth < kDeepestRecord) stack.push_back({child, depth + 1});
      if (child.type != officeArtFopt && child.type != officeArtSecondaryFopt && child.type != officeArtTertiaryFopt) {
        continue;
      }
      // The instance counts the properties; each is 6 bytes, an id and a value.
      const std::size_t count = std::min<std::size_t>(child.instance, child.length / 6);
      for (std::size_t index = 0; index < count; ++index) {
        const std::uint8_t* property = bytes.data() + child.dataAt + 6 * index;
        const std::uint16_t id = littleEndian16(property);
        const bool names = (id & kPropertyId) == kPictureBlip || (id & kPropertyId) == kFillBlip;
        if (names && (id & kPropertyIsBlip) != 0) blips.push_back(littleEndian32(property + 2));
      }
    }
  }
  return blips;
}

// The BLIP store's entries in order: where each puts its BLIP in the
// Pictures stream, and the BLIP's size.
std::vector<BlipUse> blipStore(std::span<const std::uint8_t> bytes, const std::vector<Record>& document) {
  std::vector<BlipUse> store;
  const Record* group = firstOf(document, drawingGroup);
  if (group == nullptr) return store;
  for (const Record& container : childrenOf(bytes, *group)) {
    // firstOf points into the vector: it must outlive the pointer.
    const std::vector<Record> inner = childrenOf(bytes, container);
    const Record* bstore = firstOf(inner, officeArtBStore);
    if (bstore == nullptr) continue;
    for (const Record& entry : childrenOf(bytes, *bstore)) {
      // btWin32, btMacOS, rgbUid[16], tag, then size, cRef and foDelay.
      if (entry.type != officeArtFbse || entry.length < 32) {
        store.push_back({});
        continue;
      }
      store.push_back(
          {littleEndian32(bytes.data() + entry.dataAt + 28), littleEndian32(bytes.data() + entry.dataAt + 20), {}});
    }
  }
  return store;
}

}  // namespace

std::vector<BlipUse> slideDrawings(std::span<const std::uint8_t> bytes) {
  const std::vector<Record> top = children(bytes, 0, bytes.size());
  const Record* document = nullptr;
  for (const Record& record : top) {
    if (record.type == documentContainer) document = &record;  // the last edit's
  }
  if (document == nullptr) return {};
  const std::vector<Record> documentRecords = childrenOf(bytes, *document);
  std::vector<BlipUse> store = blipStore(bytes, documentRecords);
  const std::map<std::uint32_t, std::uint32_t> offsets = persistOffsets(bytes, top);
  std::size_t number = 0;
  for (const Record& list : documentRecords) {
    if (list.type != slideListWithText || list.instance != 0) continue;  // 0: the slides, not masters or notes
    for (const Record& atom : childrenOf(bytes, list)) {
      if (atom.type != slidePersistAtom || atom.length < 4) continue;
      ++number;
      const auto offset = offsets.find(littleEndian32(bytes.data() + atom.dataAt));
      if (offset == offsets.end()) continue;
      const auto slide = recordAt(bytes, offset->second);
      if (!slide || slide->type != slideContainer) continue;
      for (const std::uint32_t blip : blipsOfSlide(bytes, *slide)) {
        if (blip == 0 || blip > store.size()) continue;
        std::vector<std::string>& slides = store[blip - 1].slides;
        const std::string text = std::to_string(number);
        if (std::find(slides.begin(), slides.end(), text) == slides.end()) slides.push_back(text);
      }
    }
  }
  std::erase_if(store, [](const BlipUse& use) { return use.slides.empty() || use.size == 0; });
  return store;
}

}  // namespace kestrio::pictures
