#include "pictures/PictureSearch.h"

#include "pictures/Containers.h"

namespace kestrio::pictures {
namespace {

// Deeper than any real document nests; keeps a crafted archive from
// recursing without end.
constexpr int kDeepestContainer = 16;

std::string described(const std::string& stream) { return stream.empty() ? "the input" : "'" + stream + "'"; }

void search(std::span<const std::uint8_t> bytes, const std::string& stream, int depth, SearchResult& result) {
  const ContainerKind kind = containerKind(bytes);
  if (kind != ContainerKind::none && depth < kDeepestContainer) {
    SearchResult inner;
    const std::optional<std::string> stopped =
        readContainer(bytes, kind, [&](const std::string& path, std::span<const std::uint8_t> member) {
          search(member, stream.empty() ? path : stream + "/" + path, depth + 1, inner);
        });
    if (!stopped) {
      for (Picture& picture : inner.pictures) result.pictures.push_back(std::move(picture));
      for (std::string& warning : inner.warnings) result.warnings.push_back(std::move(warning));
      return;
    }
    result.warnings.push_back(described(stream) + " is a " + std::string(containerKindName(kind)) + *stopped +
                              "; searched as raw bytes");
  }
  for (const FoundJpeg& found : findJpegs(bytes)) {
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(found.offset);
    result.pictures.push_back(
        Picture{stream, found, std::vector<std::uint8_t>(first, first + static_cast<std::ptrdiff_t>(found.length))});
  }
}

}  // namespace

SearchResult searchPictures(std::span<const std::uint8_t> input) {
  SearchResult result;
  search(input, "", 0, result);
  return result;
}

}  // namespace kestrio::pictures
