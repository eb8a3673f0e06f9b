#include "photos/HeifExtents.h"

#include <optional>

namespace kestrio::photos {
namespace {

// Reads big-endian fields of 0 to 8 bytes; fails past the end.
class Fields {
 public:
  explicit Fields(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::optional<std::uint64_t> read(unsigned size) {
    if (size > 8 || bytes_.size() - at_ < size) return std::nullopt;
    std::uint64_t value = 0;
    for (unsigned k = 0; k < size; ++k) value = value << 8 | bytes_[at_++];
    return value;
  }
  std::size_t at() const { return at_; }
  bool skip(std::size_t count) {
    if (bytes_.size() - at_ < count) return false;
    at_ += count;
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

struct Box {
  std::uint32_t type = 0;
  std::span<const std::uint8_t> body;
};

constexpr std::uint32_t fourCc(const char (&name)[5]) {
  return static_cast<std::uint32_t>(name[0]) << 24 | static_cast<std::uint32_t>(name[1]) << 16 |
         static_cast<std::uint32_t>(name[2]) << 8 | static_cast<std::uint32_t>(name[3]);
}

// The box of `type` among the boxes of `bytes`; none when absent or cut.
std::optional<Box> findBox(std::span<const std::uint8_t> bytes, std::uint32_t type) {
  Fields fields(bytes);
  while (fields.at() < bytes.size()) {
    const std::size_t start = fields.at();
    const auto size32 = fields.read(4);
    const auto boxType = fields.read(4);
    if (!size32 || !boxType) return std::nullopt;
    std::uint64_t size = *size32;
    if (size == 1) {
      const auto large = fields.read(8);
      if (!large) return std::nullopt;
      size = *large;
    } else if (size == 0) {
      size = bytes.size() - start;
    }
    const std::size_t header = fields.at() - start;
    if (size < header || size > bytes.size() - start) return std::nullopt;
    if (*boxType == type) return Box{type, bytes.subspan(fields.at(), static_cast<std::size_t>(size) - header)};
    fields.skip(static_cast<std::size_t>(size) - header);
  }
  return std::nullopt;
}

// Whether each extent of the item locations box lies inside the file
// (construction method 0) or the item data box (method 1).
bool extentsInside(std::span<const std::uint8_t> iloc, std::uint64_t fileSize, std::uint64_t idatSize) {
  Fields fields(iloc);
  const auto version = fields.read(1);
  const auto sizes = fields.skip(3) ? fields.read(2) : std::nullopt;
  if (!version || !sizes || *version > 2) return false;
  const unsigned offsetSize = *sizes >> 12 & 15, lengthSize = *sizes >> 8 & 15, baseSize = *sizes >> 4 & 15;
  const unsigned indexSize = *version >= 1 ? (*sizes & 15) : 0;
  const auto items = fields.read(*version < 2 ? 2 : 4);
  if (!items) return false;
  for (std::uint64_t item = 0; item < *items; ++item) {
    if (!fields.read(*version < 2 ? 2 : 4)) return false;
    std::uint64_t method = 0;
    if (*version >= 1) {
      const auto field = fields.read(2);
      if (!field) return false;
      method = *field & 15;
    }
    const auto reference = fields.read(2);
    const auto base = fields.read(baseSize);
    const auto extents = fields.read(2);
    if (!reference || !base || !extents) return false;
    const std::uint64_t limit = method == 0 ? fileSize : method == 1 ? idatSize : UINT64_MAX;
    for (std::uint64_t extent = 0; extent < *extents; ++extent) {
      if (indexSize > 0 && !fields.read(indexSize)) return false;
      const auto offset = fields.read(offsetSize);
      const auto length = fields.read(lengthSize);
      if (!offset || !length) return false;
      if (limit == UINT64_MAX) continue;  // another file's or item's bytes: read by libheif alone
      // A length of 0 stands for the rest of the source.
      if (*base > limit || *offset > limit - *base || *length > limit - *base - *offset) return false;
    }
  }
  return true;
}

}  // namespace

bool heifExtentsInside(std::span<const std::uint8_t> file) {
  const auto meta = findBox(file, fourCc("meta"));
  if (!meta || meta->body.size() < 4) return true;  // nothing located: libheif says what is wrong
  const auto children = meta->body.subspan(4);      // after the full box's version and flags
  const auto iloc = findBox(children, fourCc("iloc"));
  if (!iloc) return true;
  const auto idat = findBox(children, fourCc("idat"));
  return extentsInside(iloc->body, file.size(), idat ? idat->body.size() : 0);
}

}  // namespace kestrio::photos
