// The Orientation tag read by libexif.
#include "photos/ExifOrientation.h"

#include <libexif/exif-data.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace kestrio::photos {
namespace {

constexpr unsigned char kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};

struct ExifDataFree {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};

}  // namespace

int exifOrientation(std::span<const std::uint8_t> exif) {
  // libexif takes Exif data after its header; the TIFF structure alone, as
  // PNG's eXIf chunk holds it, is given the header first.
  std::vector<std::uint8_t> withHeader;
  if (exif.size() < sizeof kExifHeader || std::memcmp(exif.data(), kExifHeader, sizeof kExifHeader) != 0) {
    withHeader.assign(kExifHeader, kExifHeader + sizeof kExifHeader);
    withHeader.insert(withHeader.end(), exif.begin(), exif.end());
    exif = withHeader;
  }
  if (exif.size() > UINT_MAX) return 1;
  std::unique_ptr<ExifData, ExifDataFree> data(exif_data_new());
  if (!data) return 1;
  // Read only: no tags added or "fixed" to follow the standard.
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(data.get(), exif.data(), static_cast<unsigned int>(exif.size()));
  ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || entry->size < 2) return 1;
  const int orientation = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
  return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

}  // namespace kestrio::photos
