/*
 * Recognises OfficeArt BLIP records in a span of bytes and turns each into a picture file, held in
 * `made`. A record's type and instance are matched against a table, which decides how many leading
 * bytes are skipped and whether the rest is read as a metafile or a bitmap. Either reader passes
 * its data to the checker for that type, and a picture the checker does not recognise is dropped.
 * Cut records are kept but marked incomplete. The scan relies on the offset and length of each
 * record read to find where to go on.
 */
#include "pictures/office/OfficeArtBlip.h"

#include <algorithm>
#include <cstring>

#include "containers/Inflater.h"
#include "pictures/JpegWalker.h"
#include "pictures/office/OfficeArtRecord.h"
#include "pictures/types/BmpCheck.h"
#include "pictures/types/ByteOrder.h"
#include "pictures/types/LibTiffCheck.h"
#include "pictures/types/MetafileWalker.h"
#include "pictures/types/PictCheck.h"
#include "pictures/types/PngWalker.h"

namespace kestrio::pictures {
namespace {

constexpr std::size_t kUid = 16;
constexpr std::size_t kBitmapTag = 1;
constexpr std::size_t kMetafileHeader = 34;
constexpr std::uint8_t kDeflated = 0x00;
constexpr std::uint8_t kStored = 0xFE;
// Larger than any metafile a slide holds; keeps a crafted size from
// reserving memory that the inflated data would never fill.
constexpr std::uint32_t kLargestMetafile = 256u << 20;

struct BlipKind {
  std::uint16_t recordType;
  PictureType type;
  std::uint16_t instances[2];  // with one UID each; the next value has two
  bool metafile;
};

// JPEG has two record types, and each takes both instance bases. Where a type has one base it
// stands twice, so that the loop over `instances` needs no special case.
constexpr BlipKind kKinds[] = {
    {0xF01A, PictureType::emf, {0x3D4, 0x3D4}, true},   {0xF01B, PictureType::wmf, {0x216, 0x216}, true},
    {0xF01C, PictureType::pict, {0x542, 0x542}, true},  {0xF01D, PictureType::jpeg, {0x46A, 0x6E2}, false},
    {0xF02A, PictureType::jpeg, {0x46A, 0x6E2}, false}, {0xF01E, PictureType::png, {0x6E0, 0x6E0}, false},
    {0xF01F, PictureType::bmp, {0x7A8, 0x7A8}, false},  {0xF029, PictureType::tiff, {0x6E4, 0x6E4}, false},
};

struct BlipHeader {
  const BlipKind* kind = nullptr;
  std::size_t uids = 1;
  std::uint32_t length = 0;  // of the record's data
};

std::optional<BlipHeader> blipHeader(std::span<const std::uint8_t> bytes, std::size_t offset) {
  const std::optional<RecordHeader> record = recordHeaderAt(bytes, offset);
  if (!record || record->version != 0) return std::nullopt;
  for (const BlipKind& kind : kKinds) {
    if (kind.recordType != record->type) continue;
    for (const std::uint16_t first : kind.instances) {
      // PNG's 0x6E0 means one UID and 0x6E1 two; any other instance leaves the record
      // unrecognised.
      if (record->instance == first || record->instance == first + 1) {
        return BlipHeader{&kind, record->instance == first ? 1u : 2u, record->length};
      }
    }
  }
  return std::nullopt;
}

// `size` bytes inflated from `deflated`; fewer when the data ends or breaks.
std::vector<std::uint8_t> inflated(std::span<const std::uint8_t> deflated, std::uint32_t size) {
  auto out = containers::inflateWhole(deflated, containers::Wrapping::zlib, size);
  return out ? std::move(out->bytes) : std::vector<std::uint8_t>();
}

// The metafile of a metafile BLIP's data, as the file it was; false when the
// header is none.
bool readMetafile(std::span<const std::uint8_t> data, PictureType type, FoundPicture& found) {
  // Offsets read below: inflated size at 0, bounds at 4 to 19, width in EMUs at 20, saved size at
  // 28, compression at 32.
  if (data.size() < kMetafileHeader) return false;
  const std::uint32_t size = littleEndian32(data.data());
  const std::uint32_t saved = littleEndian32(data.data() + 28);
  const std::uint8_t compression = data[32];
  if ((compression != kDeflated && compression != kStored) || size > kLargestMetafile) return false;
  // A saved size beyond the record is clamped here; `whole` below compares the unclamped value, so
  // the loss still shows.
  const auto payload = data.subspan(kMetafileHeader, std::min<std::size_t>(saved, data.size() - kMetafileHeader));
  if (compression == kDeflated && !containers::Inflater::built()) {
    // Written as it stands, for a build with zlib to inflate.
    found.complete = false;
    found.problem = "its metafile is deflated, which is unsupported in this build (it needs zlib)";
    found.made.assign(payload.begin(), payload.end());
    return true;
  }
  std::vector<std::uint8_t> file =
      compression == kDeflated ? inflated(payload, size) : std::vector<std::uint8_t>(payload.begin(), payload.end());
  // Taken before a placeable header or the PICT zeros are added, since `size` counts the metafile
  // alone. Failed inflation gives an empty file, which differs from any nonzero size.
  const bool whole = saved <= data.size() - kMetafileHeader && file.size() == size;
  std::optional<FoundPicture> checked;
  if (type == PictureType::emf) checked = walkEmf(file);
  if (type == PictureType::wmf) {
    checked = walkWmf(file);
    // Without the placeable key a WMF does not carry its own bounds and scale, so they are rebuilt
    // from the BLIP's header.
    if (checked && littleEndian32(file.data()) != 0x9AC6CDD7) {
      // rcBounds in the metafile's units, ptSize in EMUs: 914,400 to the inch.
      const auto bound = [&](std::size_t at) { return static_cast<std::int32_t>(littleEndian32(data.data() + at)); };
      // Widened to 64 bits, as the difference of two 32-bit bounds can overflow, and so can the
      // product below.
      const std::int64_t across = std::int64_t{bound(12)} - bound(4);
      const std::int64_t emus = bound(20);
      // For example, 1,000 units across 457,200 EMUs (half an inch) give 2,000 units to the inch.
      // An empty or reversed extent falls back to 1,440.
      const std::int64_t perInch = across > 0 && emus > 0 ? across * 914400 / emus : 1440;
      std::vector<std::uint8_t> placed =
          placeableHeader(static_cast<std::int16_t>(bound(4)), static_cast<std::int16_t>(bound(8)),
                          static_cast<std::int16_t>(bound(12)), static_cast<std::int16_t>(bound(16)),
                          static_cast<std::uint16_t>(std::clamp<std::int64_t>(perInch, 1, 0xFFFF)));
      placed.insert(placed.end(), file.begin(), file.end());
      file = std::move(placed);
      // Walked again so that the size reported is that of the file with its new header.
      checked = walkWmf(file);
    }
  }
  if (type == PictureType::pict) {
    // Its header is checked as Office keeps it; the file opens with the 512 zero bytes.
    checked = checkPict(file);
    file.insert(file.begin(), kPictFileHeader, 0);
  }
  if (!checked) return false;
  found.width = checked->width;
  found.height = checked->height;
  found.complete = whole && checked->complete;
  found.problem = checked->problem;
  found.made = std::move(file);
  return true;
}

bool readBitmap(std::span<const std::uint8_t> data, PictureType type, FoundPicture& found) {
  std::optional<FoundPicture> checked;
  std::vector<std::uint8_t> file;
  switch (type) {
    case PictureType::jpeg:
      if (const auto jpeg = walkJpeg(data, 0)) {
        checked = FoundPicture{PictureType::jpeg, 0, data.size(), jpeg->complete, jpeg->width, jpeg->height, {}, {}};
      }
      break;
    case PictureType::png: checked = walkPng(data, 0); break;
    case PictureType::tiff: checked = checkTiff(data); break;
    case PictureType::bmp:
      // The record holds a bitmap without its file header, so the rebuilt file is what gets
      // checked and written.
      if (auto bmp = bmpOfDib(data)) {
        file = std::move(*bmp);
        checked = checkBmp(file);
      }
      break;
    default: break;
  }
  if (!checked) return false;
  found.width = checked->width;
  found.height = checked->height;
  // `complete` comes in as whether the record fits its stream, so a cut record stays incomplete
  // whatever the checker says.
  found.complete = found.complete && checked->complete;
  found.made = file.empty() ? std::vector<std::uint8_t>(data.begin(), data.end()) : std::move(file);
  return true;
}

}  // namespace

bool isBlipHeader(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return blipHeader(bytes, offset).has_value();
}

std::optional<FoundPicture> readBlip(std::span<const std::uint8_t> bytes, std::size_t offset) {
  const auto header = blipHeader(bytes, offset);
  if (!header) return std::nullopt;
  const std::size_t available = bytes.size() - offset - kRecordHeaderBytes;
  const bool inside = header->length <= available;
  const std::size_t length = inside ? header->length : available;
  // One UID before a JPEG skips 17 bytes, two skip 33. A metafile's own header is left in place
  // for readMetafile.
  const std::size_t skipped = kUid * header->uids + (header->kind->metafile ? 0 : kBitmapTag);
  if (length < skipped) return std::nullopt;
  const auto data = bytes.subspan(offset + kRecordHeaderBytes + skipped, length - skipped);
  FoundPicture found{header->kind->type, offset, kRecordHeaderBytes + length, inside, 0, 0, {}, {}};
  const bool read = header->kind->metafile ? readMetafile(data, header->kind->type, found)
                                           : readBitmap(data, header->kind->type, found);
  if (!read) return std::nullopt;
  // Done after the readers, because readMetafile overwrites both fields and may find its own data
  // whole.
  if (!inside) {
    found.complete = false;
    found.problem = "its BLIP record says " + std::to_string(header->length) + " bytes, but its stream holds " +
                    std::to_string(available) + " after the record's header";
  }
  return found;
}

std::vector<FoundPicture> findBlips(std::span<const std::uint8_t> bytes) {
  std::vector<FoundPicture> found;
  // The record type's high byte is 0xF0 for every BLIP: the search runs on it.
  constexpr std::size_t kTypeHigh = 3;
  // Starting at 3 keeps `candidate - kTypeHigh` from going below zero.
  std::size_t position = kTypeHigh;
  while (position < bytes.size()) {
    const void* high = std::memchr(bytes.data() + position, 0xF0, bytes.size() - position);
    if (high == nullptr) break;
    const std::size_t candidate = static_cast<std::size_t>(static_cast<const std::uint8_t*>(high) - bytes.data());
    auto blip = readBlip(bytes, candidate - kTypeHigh);
    if (blip) {
      // A BLIP at 100 with length 50 resumes the search at 153, where the type's high byte of a
      // record right behind it would be. This also keeps the search out of the picture's own data.
      position = blip->offset + blip->length + kTypeHigh;
      found.push_back(std::move(*blip));
    } else {
      // Only one byte on, since a chance 0xF0 may stand just before a real record.
      position = candidate + 1;
    }
  }
  return found;
}

}  // namespace kestrio::pictures
