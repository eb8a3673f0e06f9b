#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "photos/Photo.h"

namespace kestrio::photos {

// Reads the photo in the file at `path`, a narrow path. A file that cannot
// be opened or read is no photo here (`reason` says why): the caller's BMP
// reader opens it again and reports it as it reports every entry.
PhotoRead readPhoto(const char* path, const PhotoRequest& request);

// Decodes a photo held in memory; the front door that readPhoto and the
// fuzzer share.
PhotoRead decodePhoto(std::span<const std::uint8_t> bytes, const PhotoRequest& request);

// The format that a file's first bytes announce; none for anything else,
// BMP included. Sixteen bytes are enough for every format.
inline constexpr std::size_t kSignatureBytes = 16;
PhotoFormat photoFormatOf(std::span<const std::uint8_t> firstBytes);

// "JPEG", "PNG", "WebP", "HEIF", "TIFF": the words of the warning "cannot be
// read as a JPEG: ...".
const char* photoFormatName(PhotoFormat format);

// What this build reads, for --version: the formats whose decoder it was
// built with ("HEIC" and "AVIF" where libheif has a decoder for each).
std::vector<std::string> readablePhotoFormats();
// Where those decoders come from when it is not the libraries named in the
// build ("through Windows Imaging Component"), or null.
const char* photoDecodersOrigin();

}  // namespace kestrio::photos
