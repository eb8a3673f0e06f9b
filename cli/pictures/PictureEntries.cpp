#include "cli/pictures/PictureEntries.h"

#include <string_view>
#include <unordered_map>

#include "cli/pictures/PictureNames.h"
#include "cli/pictures/Sha256.h"

namespace kestrio::pictures {

std::vector<NamedPicture> namedPictures(const std::vector<Picture>& pictures, const std::string& prefix,
                                        bool thumbnails) {
  std::vector<const Picture*> kept;
  for (const Picture& picture : pictures) {
    if (thumbnails || !picture.thumbnail) kept.push_back(&picture);
  }
  // The same bytes twice are one picture: the first place names it.
  std::vector<std::size_t> firstOf(kept.size());
  std::vector<std::size_t> numberOf(kept.size(), 0);
  std::unordered_map<std::string_view, std::size_t> seen;
  std::size_t distinct = 0;
  for (std::size_t index = 0; index < kept.size(); ++index) {
    const std::vector<std::uint8_t>& bytes = kept[index]->bytes;
    const auto [entry, added] =
        seen.emplace(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), index);
    firstOf[index] = entry->second;
    if (added) numberOf[index] = ++distinct;
  }
  std::vector<NamedPicture> named;
  for (std::size_t index = 0; index < kept.size(); ++index) {
    const Picture& picture = *kept[index];
    const std::size_t first = firstOf[index];
    NamedPicture entry{&picture, {}, first != index};
    ManifestEntry& described = entry.entry;
    described.file = pictureName(prefix, numberOf[first], distinct, std::string(extensionOf(kept[first]->place.type)));
    described.type = std::string(nameOf(picture.place.type));
    described.width = picture.place.width;
    described.height = picture.place.height;
    described.bytes = picture.bytes.size();
    described.sha256 = entry.repeat ? named[first].entry.sha256 : sha256Hex(picture.bytes);
    if (!picture.stream.empty()) described.source = picture.stream;
    described.offset = picture.place.offset;
    described.slides = picture.usedIn;
    if (entry.repeat) described.repeatOf = described.file;
    described.thumbnail = picture.thumbnail;
    described.complete = picture.place.complete;
    named.push_back(std::move(entry));
  }
  return named;
}

}  // namespace kestrio::pictures
