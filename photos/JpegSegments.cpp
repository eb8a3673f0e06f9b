/*
 * Walks a JPEG's marker segments from behind its start marker to the first scan and picks out the
 * Exif data and the ICC profile. The Exif result is a view into the caller's bytes and lives no
 * longer than they do, while the profile's pieces are joined into a vector of their own. A
 * malformed length ends the walk without an error, and what was found up to there still counts.
 */
#include "photos/JpegSegments.h"

#include <array>
#include <cstring>
#include <string_view>

#include "extract/JpegMarkers.h"

namespace kestrio::photos {
namespace {

using namespace kestrio::jpeg;

// APP2, where ICC profiles travel; the shared table names no segment of it.
constexpr std::uint8_t kIccApplication = firstApplication + 2;
// The lengths are given because the identifiers hold zero bytes, at which a view made from the
// bare literal would end.
constexpr std::string_view kExifIdentifier{"Exif\0\0", 6};
constexpr std::string_view kIccIdentifier{"ICC_PROFILE\0", 12};

bool opensWith(std::span<const std::uint8_t> data, std::string_view identifier) {
  return data.size() >= identifier.size() && std::memcmp(data.data(), identifier.data(), identifier.size()) == 0;
}

// Markers without a length: the start of the image, restarts, TEM.
bool standsAlone(std::uint8_t marker) { return marker == startOfImage || marker == temporary || isRestart(marker); }

}  // namespace

JpegSegments findJpegSegments(std::span<const std::uint8_t> jpeg) {
  JpegSegments found;
  // Pieces 1 to 255 of the profile, by their number; the count they claim.
  std::array<std::span<const std::uint8_t>, 256> pieces{};
  unsigned pieceCount = 0;
  bool piecesAgree = true;
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == kMarkerPrefix) {
    const std::uint8_t marker = jpeg[at + 1];
    if (marker == kMarkerPrefix) {  // fill byte before a marker
      ++at;
      continue;
    }
    if (marker == startOfScan || marker == endOfImage) break;
    if (standsAlone(marker)) {
      at += 2;
      continue;
    }
    const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
    // The length counts its own two bytes but not the marker's: 00 10 means 16, so 14 bytes of
    // data, with the next marker 18 bytes on. Below 2, the subtraction for `data` would wrap
    // round.
    if (length < 2 || length > jpeg.size() - at - 2) break;
    const std::span<const std::uint8_t> data = jpeg.subspan(at + 4, length - 2);
    if (marker == exifApplication && found.exif.empty() && opensWith(data, kExifIdentifier)) {
      found.exif = data;
    } else if (marker == kIccApplication && opensWith(data, kIccIdentifier) &&
               data.size() >= kIccIdentifier.size() + 2) {
      const std::uint8_t number = data[kIccIdentifier.size()];
      const std::uint8_t count = data[kIccIdentifier.size() + 1];
      if (pieceCount == 0) pieceCount = count;
      // The first piece sets the count. A later one that claims another count, is out of range or
      // repeats a number spoils the profile for good.
      piecesAgree = piecesAgree && count == pieceCount && number >= 1 && number <= count && pieces[number].empty();
      if (piecesAgree) pieces[number] = data.subspan(kIccIdentifier.size() + 2);
    }
    at += 2 + length;
  }
  // With pieces 1 and 3 of 3, number 2 is empty and the whole profile is dropped. Without any
  // piece the count is 0 and both loops do nothing.
  for (unsigned number = 1; piecesAgree && number <= pieceCount; ++number) {
    if (pieces[number].empty()) piecesAgree = false;
  }
  if (piecesAgree) {
    for (unsigned number = 1; number <= pieceCount; ++number) {
      found.iccProfile.insert(found.iccProfile.end(), pieces[number].begin(), pieces[number].end());
    }
  }
  return found;
}

}  // namespace kestrio::photos
