#include "pictures/types/PictureScan.h"

#include <algorithm>
#include <cstring>

#include "containers/Inflater.h"
#include "pictures/JpegWalker.h"
#include "pictures/office/OfficeArtBlip.h"
#include "pictures/types/BmpCheck.h"
#include "pictures/types/GifWalker.h"
#include "pictures/types/Jpeg2000Walker.h"
#include "pictures/types/LibTiffCheck.h"
#include "pictures/types/MetafileWalker.h"
#include "pictures/types/PngWalker.h"
#include "pictures/types/SvgCheck.h"

namespace kestrio::pictures {
namespace {

// Larger than any metafile a document holds; a compressed one that inflates
// past it is a bomb, not a picture.
constexpr std::size_t kLargestInflated = std::size_t{256} << 20;

// Each place where `first` starts a picture that `walk` accepts.
template <typename Walk>
void findEach(std::span<const std::uint8_t> bytes, std::uint8_t first, Walk walk, std::vector<FoundPicture>& found) {
  std::size_t position = 0;
  while (position < bytes.size()) {
    const void* candidate = std::memchr(bytes.data() + position, first, bytes.size() - position);
    if (candidate == nullptr) break;
    const auto at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(candidate) - bytes.data());
    std::optional<FoundPicture> picture = walk(bytes, at);
    position = picture ? at + std::max<std::size_t>(picture->length, 1) : at + 1;
    if (picture) found.push_back(std::move(*picture));
  }
}

// A gzip member inflated, or nothing when it breaks or grows too large.
std::optional<std::vector<std::uint8_t>> gunzipped(std::span<const std::uint8_t> bytes) {
  auto inflated = containers::inflateWhole(bytes, containers::Wrapping::gzip, kLargestInflated);
  if (!inflated || !inflated->ended) return std::nullopt;
  return std::move(inflated->bytes);
}

bool endsWith(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() &&
         std::equal(ending.begin(), ending.end(), name.end() - static_cast<std::ptrdiff_t>(ending.size()),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
}

// An EMZ or WMZ in a build that cannot inflate it: written as it stands,
// incomplete, with the reason.
FoundPicture compressedUnsupported(std::span<const std::uint8_t> bytes, std::string_view name) {
  FoundPicture found{
      endsWith(name, ".emz") ? PictureType::emf : PictureType::wmf,          0, bytes.size(), false, 0, 0, {},
      "it is compressed, which is unsupported in this build (it needs zlib)"};
  return found;
}

}  // namespace

std::vector<FoundPicture> findPictures(std::span<const std::uint8_t> bytes, bool allTypes) {
  std::vector<FoundPicture> found;
  for (const FoundJpeg& jpeg : findJpegs(bytes)) {
    // A JPEG of these bytes stands inside them: its offset fits their size.
    found.push_back({PictureType::jpeg,
                     static_cast<std::size_t>(jpeg.offset),
                     jpeg.length,
                     jpeg.complete,
                     jpeg.width,
                     jpeg.height,
                     {},
                     {}});
  }
  if (!allTypes) return found;
  findEach(bytes, 0x89, walkPng, found);
  findEach(bytes, 'G', walkGif, found);
  for (FoundPicture& blip : findBlips(bytes)) found.push_back(std::move(blip));
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
  std::vector<FoundPicture> outermost;
  std::size_t covered = 0;
  for (FoundPicture& picture : found) {
    if (!outermost.empty() && picture.offset < covered) continue;
    covered = picture.offset + picture.length;
    outermost.push_back(std::move(picture));
  }
  return outermost;
}

std::optional<FoundPicture> wholePicture(std::span<const std::uint8_t> bytes, std::string_view name) {
  if (endsWith(name, ".emz") || endsWith(name, ".wmz")) {
    if (!containers::Inflater::built()) return compressedUnsupported(bytes, name);
    auto file = gunzipped(bytes);
    if (!file) return std::nullopt;
    auto found = endsWith(name, ".emz") ? walkEmf(*file) : walkWmf(*file);
    if (!found) return std::nullopt;
    found->length = bytes.size();
    found->made = std::move(*file);
    return found;
  }
  for (const auto check : {checkTiff, checkBmp, walkEmf, walkWmf, walkJpeg2000, checkSvg}) {
    if (auto found = check(bytes)) return found;
  }
  return std::nullopt;
}

}  // namespace kestrio::pictures
