#include "pictures/PictureSearch.h"

#include "pictures/Containers.h"
#include "pictures/office/BiffDrawingGroup.h"
#include "pictures/office/PictureUse.h"
#include "pictures/office/SlideDrawings.h"
#include "pictures/types/PictureScan.h"

namespace kestrio::pictures {
namespace {

// Deeper than any real document nests; keeps a crafted archive from
// recursing without end.
constexpr int kDeepestContainer = 16;
// Larger than the relationships, content or slides of any real document.
constexpr std::size_t kLargestUseText = std::size_t{64} << 20;

std::string described(const std::string& stream) { return stream.empty() ? "the input" : "'" + stream + "'"; }

std::string_view lastName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The previews that Office (docProps/thumbnail.jpeg, .wmf, ...) and ODF
// (Thumbnails/thumbnail.png) files keep, named from the container's root.
bool isThumbnail(std::string_view member) {
  return member.starts_with("docProps/thumbnail.") || member == "Thumbnails/thumbnail.png";
}

void addFound(std::span<const std::uint8_t> bytes, const std::string& stream, bool thumbnail, FoundPicture found,
              SearchResult& result) {
  const std::span<const std::uint8_t> file = fileBytes(found, bytes);
  Picture picture{stream, std::move(found), std::vector<std::uint8_t>(file.begin(), file.end()), thumbnail, {}};
  picture.place.made.clear();
  result.pictures.push_back(std::move(picture));
}

// A .ppt's slides, and the pictures they show.
constexpr std::string_view kPresentationStream = "PowerPoint Document";
constexpr std::string_view kPicturesStream = "Pictures";

// The slides of a .ppt that show each picture of its Pictures stream.
void markSlides(std::span<const std::uint8_t> document, std::size_t prefixLength, std::vector<Picture>& pictures) {
  const std::vector<BlipUse> uses = slideDrawings(document);
  for (Picture& picture : pictures) {
    if (picture.stream.size() <= prefixLength || picture.stream.substr(prefixLength) != kPicturesStream) continue;
    for (const BlipUse& use : uses) {
      if (picture.place.offset >= use.offset && picture.place.offset - use.offset < use.size) {
        picture.usedIn = use.slides;
      }
    }
  }
}

// What a container says of where its pictures are used: a ZIP document's
// texts, or a .ppt's PowerPoint Document stream.
struct UseSources {
  UseTexts texts;
  std::vector<std::uint8_t> presentation;
};

// Where each picture of a container's own members is used, as it says.
void markUse(const UseSources& sources, std::size_t prefixLength, std::vector<Picture>& pictures) {
  if (!sources.presentation.empty()) markSlides(sources.presentation, prefixLength, pictures);
  if (sources.texts.empty()) return;
  const auto use = pictureUse(sources.texts);
  for (Picture& picture : pictures) {
    if (picture.stream.size() <= prefixLength) continue;
    const auto found = use.find(picture.stream.substr(prefixLength));
    if (found != use.end()) picture.usedIn = found->second;
  }
}

void search(std::span<const std::uint8_t> bytes, const std::string& stream, const std::string& member, int depth,
            const SearchOptions& options, SearchResult& result) {
  const ContainerKind kind = containerKind(bytes);
  if (kind != ContainerKind::none && depth < kDeepestContainer) {
    SearchResult inner;
    UseSources use;
    const std::optional<std::string> stopped =
        readContainer(bytes, kind, [&](const std::string& path, std::span<const std::uint8_t> child) {
          if (child.size() <= kLargestUseText) {
            if (kind == ContainerKind::compoundFile && path == kPresentationStream) {
              use.presentation.assign(child.begin(), child.end());
            } else if (kind == ContainerKind::zip && saysWherePicturesAreUsed(path)) {
              use.texts.emplace(path, std::string(child.begin(), child.end()));
            }
          }
          search(child, stream.empty() ? path : stream + "/" + path, path, depth + 1, options, inner);
        });
    if (!stopped) {
      markUse(use, stream.empty() ? 0 : stream.size() + 1, inner.pictures);
      for (Picture& picture : inner.pictures) result.pictures.push_back(std::move(picture));
      for (std::string& warning : inner.warnings) result.warnings.push_back(std::move(warning));
      return;
    }
    result.warnings.push_back(described(stream) + " is a " + std::string(containerKindName(kind)) + *stopped +
                              "; searched as raw bytes");
  }
  // A workbook cuts its pictures into records: they are searched joined.
  if (lastName(stream) == "Workbook") {
    if (const auto group = joinedDrawingGroup(bytes)) {
      for (FoundPicture& found : findPictures(*group, options.allTypes)) {
        addFound(*group, stream + " (drawing group)", false, std::move(found), result);
      }
      return;
    }
  }
  const bool thumbnail = isThumbnail(member);
  if (options.allTypes && !stream.empty()) {
    if (auto whole = wholePicture(bytes, stream)) {
      addFound(bytes, stream, thumbnail, std::move(*whole), result);
      return;
    }
  }
  for (FoundPicture& found : findPictures(bytes, options.allTypes)) {
    addFound(bytes, stream, thumbnail, std::move(found), result);
  }
}

}  // namespace

SearchResult searchPictures(std::span<const std::uint8_t> input, const SearchOptions& options) {
  SearchResult result;
  search(input, "", "", 0, options, result);
  return result;
}

}  // namespace kestrio::pictures
