#include "pictures/types/PictureType.h"

namespace kestrio::pictures {
namespace {

struct TypeNames {
  std::string_view extension;
  std::string_view name;
};

TypeNames namesOf(PictureType type) {
  switch (type) {
    case PictureType::jpeg: return {"jpg", "JPEG"};
    case PictureType::png: return {"png", "PNG"};
    case PictureType::gif: return {"gif", "GIF"};
    case PictureType::tiff: return {"tif", "TIFF"};
    case PictureType::bmp: return {"bmp", "BMP"};
    case PictureType::emf: return {"emf", "EMF"};
    case PictureType::wmf: return {"wmf", "WMF"};
    case PictureType::svg: return {"svg", "SVG"};
    case PictureType::jp2: return {"jp2", "JPEG 2000"};
    case PictureType::pict: return {"pct", "PICT"};
  }
  return {"bin", "?"};
}

}  // namespace

std::string_view extensionOf(PictureType type) { return namesOf(type).extension; }

std::string_view nameOf(PictureType type) { return namesOf(type).name; }

std::span<const std::uint8_t> fileBytes(const FoundPicture& found, std::span<const std::uint8_t> run) {
  if (!found.made.empty()) return found.made;
  return run.subspan(found.offset, found.length);
}

}  // namespace kestrio::pictures
