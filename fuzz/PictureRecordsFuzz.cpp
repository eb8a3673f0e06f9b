// Bytes are searched for pictures of every type, as a document's stream, as
// a workbook whose drawing group is joined first, and as a whole member, and
// read as a presentation's slides and relationships. What
// is found must stand in order without overlapping, lie within the bytes,
// and give a file to write; a BLIP read again at its place gives it again.
#include "fuzz/FuzzSupport.h"
#include "pictures/office/BiffDrawingGroup.h"
#include "pictures/office/OfficeArtBlip.h"
#include "pictures/office/PictureUse.h"
#include "pictures/office/SlideDrawings.h"
#include "pictures/types/PictureScan.h"

using kestrio::fuzzing::require;
namespace pictures = kestrio::pictures;

namespace {

void checkSearch(std::span<const std::uint8_t> bytes) {
  std::size_t searchedTo = 0;
  for (const pictures::FoundPicture& picture : pictures::findPictures(bytes, true)) {
    require(picture.offset >= searchedTo, "pictures stand in order and do not overlap");
    require(picture.length > 0 && picture.length <= bytes.size() - picture.offset, "a picture lies within the bytes");
    require(!pictures::fileBytes(picture, bytes).empty(), "a picture gives a file to write");
    if (pictures::isBlipHeader(bytes, picture.offset)) {
      const auto again = pictures::readBlip(bytes, picture.offset);
      require(again && again->length == picture.length && again->made == picture.made,
              "reading a found BLIP again gives it again");
    }
    searchedTo = picture.offset + picture.length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  checkSearch(bytes);
  if (const auto group = pictures::joinedDrawingGroup(bytes)) {
    require(group->size() <= size, "a drawing group is no larger than its workbook");
    checkSearch(*group);
  }
  for (const char* name : {"member", "image.emz", "image.wmz"}) {
    if (const auto whole = pictures::wholePicture(bytes, name)) {
      require(whole->offset == 0 && whole->length == size, "a whole member is one picture");
    }
  }
  for (const pictures::BlipUse& use : pictures::slideDrawings(bytes)) {
    require(!use.slides.empty() && use.size > 0, "a picture in use is shown on a slide");
  }
  const std::string text(bytes.begin(), bytes.end());
  pictures::pictureUse({{"ppt/presentation.xml", text},
                        {"ppt/_rels/presentation.xml.rels", text},
                        {"ppt/slides/_rels/slide1.xml.rels", text},
                        {"mimetype", "application/vnd.oasis.opendocument.presentation"},
                        {"content.xml", text}});
  return 0;
}
