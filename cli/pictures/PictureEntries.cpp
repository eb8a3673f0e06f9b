#include "cli/pictures/PictureEntries.h"

namespace kestrio::pictures {

ManifestEntry describedPicture(const Picture& picture, const std::string& sha256) {
  ManifestEntry described;
  described.type = std::string(nameOf(picture.place.type));
  described.width = picture.place.width;
  described.height = picture.place.height;
  described.bytes = picture.bytes.size();
  described.sha256 = sha256;
  if (!picture.stream.empty()) described.source = picture.stream;
  described.offset = picture.offset;
  described.slides = picture.usedIn;
  described.pages = picture.onPages;
  described.thumbnail = picture.thumbnail;
  described.complete = picture.place.complete;
  return described;
}

}  // namespace kestrio::pictures
