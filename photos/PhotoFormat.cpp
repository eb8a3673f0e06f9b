/*
 * Tells a photo's format from signatures at fixed places and gives each format its printed name.
 * No test reaches past the twelfth byte, so the start of a file is enough, and input too short for
 * a signature simply fails to match it.
 */
#include <algorithm>
#include <array>
#include <cstring>

#include "photos/PhotoReader.h"

namespace kestrio::photos {
namespace {

// The size is compared first, so memcmp never reads past a short span: "WEBP" at offset 8 needs 12
// bytes.
bool startsWith(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view text) {
  return bytes.size() >= offset + text.size() && std::memcmp(bytes.data() + offset, text.data(), text.size()) == 0;
}

// An ISO base media file is HEIF when its major brand names a HEIF or AVIF
// profile; its compatible brands lie past the sixteen bytes looked at.
bool isHeifBrand(std::span<const std::uint8_t> bytes) {
  static constexpr std::array<std::string_view, 10> kBrands{"heic", "heix", "hevc", "hevx", "heim",
                                                            "heis", "mif1", "msf1", "avif", "avis"};
  return std::any_of(kBrands.begin(), kBrands.end(),
                     [&](std::string_view brand) { return startsWith(bytes, 8, brand); });
}

}  // namespace

PhotoFormat photoFormatOf(std::span<const std::uint8_t> bytes) {
  if (startsWith(bytes, 0, "\xFF\xD8\xFF")) return PhotoFormat::jpeg;
  if (startsWith(bytes, 0, "\x89PNG\r\n\x1A\n")) return PhotoFormat::png;
  // RIFF opens AVI and WAV files too; the form type behind the four-byte size decides.
  if (startsWith(bytes, 0, "RIFF") && startsWith(bytes, 8, "WEBP")) return PhotoFormat::webp;
  // The box's size fills bytes 0 to 3 and the major brand bytes 8 to 11. An MP4 file branded
  // "isom" passes the first test and fails the second.
  if (startsWith(bytes, 4, "ftyp") && isHeifBrand(bytes)) return PhotoFormat::heif;
  // Classic TIFF and BigTIFF, either byte order.
  if (startsWith(bytes, 0, std::string_view("II*\0", 4)) || startsWith(bytes, 0, std::string_view("MM\0*", 4)) ||
      startsWith(bytes, 0, std::string_view("II+\0", 4)) || startsWith(bytes, 0, std::string_view("MM\0+", 4))) {
    return PhotoFormat::tiff;
  }
  if (startsWith(bytes, 0, "GIF87a") || startsWith(bytes, 0, "GIF89a")) return PhotoFormat::gif;
  return PhotoFormat::none;
}

const char* photoFormatName(PhotoFormat format) {
  switch (format) {
    case PhotoFormat::jpeg: return "JPEG";
    case PhotoFormat::png: return "PNG";
    case PhotoFormat::webp: return "WebP";
    case PhotoFormat::heif: return "HEIF";
    case PhotoFormat::tiff: return "TIFF";
    case PhotoFormat::gif: return "GIF";
    case PhotoFormat::none: break;
  }
  // Reached for `none`; without a default case, compilers can warn when a new format has no name.
  return "photo";
}

}  // namespace kestrio::photos
