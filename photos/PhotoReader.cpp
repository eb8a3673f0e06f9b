/*
 * Turns a photo, from memory or from a file, into an image in the frame layout. decodePhoto picks
 * the decoder by signature, converts the colours and has the result turned upright; readPhoto
 * loads the file and passes its bytes on. The build's macros settle which decoders exist, and
 * listing the formats also asks at run time which codecs are installed. A decoder's refusal
 * becomes an outcome with a reason here.
 */
#include "photos/PhotoReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "photos/ColourProfile.h"
#include "photos/PhotoDecoders.h"
#include "photos/UprightPhoto.h"
#include "platform/FileHandles.h"

#if KESTRIO_PHOTOS_HEIF
#  include <libheif/heif.h>
#endif

namespace kestrio::photos {
namespace {

using Decoder = DecodedPixels (*)(std::span<const std::uint8_t>, const PhotoRequest&);

// The decoder this build has for a format, or none.
Decoder decoderFor(PhotoFormat format) {
#if KESTRIO_PHOTOS_WIC
  // Returns before the switch, so the Windows component takes every known format whatever other
  // decoders are built. A decoder here does not mean a codec is installed, which is why
  // readablePhotoFormats asks wicReads too.
  if (format != PhotoFormat::none) return decodeWic;
#endif
  switch (format) {
#if KESTRIO_PHOTOS_JPEG
    case PhotoFormat::jpeg: return decodeJpeg;
#endif
#if KESTRIO_PHOTOS_PNG
    case PhotoFormat::png: return decodePng;
#endif
#if KESTRIO_PHOTOS_WEBP
    case PhotoFormat::webp: return decodeWebp;
#endif
#if KESTRIO_PHOTOS_HEIF
    case PhotoFormat::heif: return decodeHeif;
#endif
#if KESTRIO_PHOTOS_TIFF
    case PhotoFormat::tiff: return decodeTiff;
#endif
    default: return nullptr;
  }
}

// errno can still be 0 after a failed stream call, and strerror would then name a success.
std::string systemText(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }

}  // namespace

PhotoRead decodePhoto(std::span<const std::uint8_t> bytes, const PhotoRequest& request) {
  PhotoRead read;
  // `first` must not be asked for more bytes than there are, hence the minimum for tiny inputs.
  read.format = photoFormatOf(bytes.first(std::min(bytes.size(), kSignatureBytes)));
  if (read.format == PhotoFormat::none) return read;
  // Set ahead of the work, so a missing decoder or a refusal leaves it standing; only the end of
  // the try block changes it.
  read.outcome = PhotoOutcome::unreadable;
  const Decoder decoder = decoderFor(read.format);
  if (decoder == nullptr) {
    read.reason = std::string("this build has no ") + photoFormatName(read.format) + " decoder";
    return read;
  }
  try {
    DecodedPixels pixels = decoder(bytes, request);
    // A framed image has no `rows`, so it needs the other conversion and skips uprightPhoto.
    if (pixels.framed) {
      convertToSrgb(pixels.iccProfile, *pixels.framed);
      read.image = std::move(*pixels.framed);
    } else {
      // Colours come first: the background handed to uprightPhoto is not in the photo's profile
      // and must not be converted with it.
      convertToSrgb(pixels);
      read.image = uprightPhoto(pixels, request.background);
    }
    read.outcome = PhotoOutcome::decoded;
  } catch (const Unreadable& unreadable) {
    read.reason = unreadable.reason;
  }
  return read;
}

PhotoRead readPhoto(const char* path, const PhotoRequest& request) {
  PhotoRead read;
  const platform::FileHandle file = platform::openByNarrowPath(path, "rb");
  if (!file) {
    read.reason = "cannot be opened: " + systemText(errno);
    return read;
  }
  std::vector<std::uint8_t> bytes(kSignatureBytes);
  // Cut to what was read, so a three-byte file is judged on three bytes and not on zero padding.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
  if (photoFormatOf(bytes) == PhotoFormat::none) return read;
  // Photos are read whole: every decoder here takes its file from memory.
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  // Each round adds a block of 1 MiB and trims it to what arrived. A 2.5 MiB file takes three
  // rounds, the last one short, which sets the end-of-file flag and stops the loop.
  while (!std::feof(file.get()) && !std::ferror(file.get())) {
    const std::size_t filled = bytes.size();
    bytes.resize(filled + kBlock);
    bytes.resize(filled + std::fread(bytes.data() + filled, 1, kBlock, file.get()));
  }
  if (std::ferror(file.get())) {
    // decodePhoto, which otherwise fills in the format, is not reached, as half a file must not be
    // decoded.
    read.format = photoFormatOf(bytes);
    read.outcome = PhotoOutcome::unreadable;
    read.reason = "reading the file failed: " + systemText(errno);
    return read;
  }
  return decodePhoto(bytes, request);
}

std::vector<std::string> readablePhotoFormats() {
  std::vector<std::string> formats;
  for (const PhotoFormat format : {PhotoFormat::jpeg, PhotoFormat::png, PhotoFormat::webp, PhotoFormat::heif,
                                   PhotoFormat::tiff, PhotoFormat::gif}) {
    if (decoderFor(format) == nullptr) continue;
#if KESTRIO_PHOTOS_WIC
    if (!wicReads(format)) continue;
#endif
#if KESTRIO_PHOTOS_HEIF
    // libheif reads each coding through a plugin of its own.
    if (format == PhotoFormat::heif) {
      // HEIF itself is never listed here: it gives HEIC, AVIF, both, or nothing when libheif has
      // neither decoder.
      if (heif_have_decoder_for_format(heif_compression_HEVC)) formats.emplace_back("HEIC");
      if (heif_have_decoder_for_format(heif_compression_AV1)) formats.emplace_back("AVIF");
      continue;
    }
#endif
    formats.emplace_back(photoFormatName(format));
  }
  return formats;
}

// Null without the Windows component, so a caller must test the result before printing it.
const char* photoDecodersOrigin() {
#if KESTRIO_PHOTOS_WIC
  return "through Windows Imaging Component";
#else
  return nullptr;
#endif
}

}  // namespace kestrio::photos
