/*
 * Finds the ZIP64 field by stepping through the id and length of each extra field, then copies its
 * 64-bit values over the member's marked ones.
 */
#include "containers/Zip64Extra.h"

#include "containers/ZipFormat.h"

namespace kestrio::containers {

using namespace zip;

Zip64Field zip64Field(std::span<const std::uint8_t> extra) {
  FieldReader fields(extra);
  while (fields.left() >= 4) {
    const std::uint16_t id = fields.u16();
    const std::uint16_t length = fields.u16();
    if (length > fields.left()) return {true, false, {}};
    // What the reader has consumed so far is the offset of the field's data within `extra`.
    if (id == zip64ExtraId) return {false, true, extra.subspan(extra.size() - fields.left(), length)};
    fields.skip(length);
  }
  return {};
}

bool applyZip64Extra(std::span<const std::uint8_t> extra, ZipMember& member, bool sizeMarked, bool compressedMarked,
                     bool offsetMarked) {
  // Eight bytes for each marked value: size and offset marked make 16.
  const std::size_t needed = 8 * (std::size_t{sizeMarked} + compressedMarked + offsetMarked);
  const Zip64Field field = zip64Field(extra);
  if (field.broken) return false;
  if (!field.present) return needed == 0;
  if (field.data.size() < needed) return false;
  FieldReader fields(field.data);
  // The values are packed without gaps, so an unmarked one must not be read: it would take the
  // next one's bytes.
  if (sizeMarked) member.uncompressedSize = fields.u64();
  if (compressedMarked) member.compressedSize = fields.u64();
  if (offsetMarked) member.headerOffset = fields.u64();
  return true;
}

}  // namespace kestrio::containers
