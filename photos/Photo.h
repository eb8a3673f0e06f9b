#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrio::photos {

// The kinds of photo told apart by their first bytes. HEIF, HEIC and AVIF
// share one container and one decoder; GIF is read on Windows alone.
enum class PhotoFormat { none, jpeg, png, webp, heif, tiff, gif };

// The colour put behind a photo's transparent parts.
struct BackgroundColour {
  std::uint8_t blue = 0, green = 0, red = 0;
};

// More pixels than a 16384 × 16384 photo are refused unless the caller
// allows them: such a grid is a gigabyte before it is decoded.
inline constexpr std::uint64_t kDefaultPixelCap = std::uint64_t{1} << 28;

// How the caller will show the photo in its frame: whole, with bars beside
// it, or filling the frame, cropped.
enum class PhotoFit { whole, fill };

struct PhotoRequest {
  // The frame the photo will be shown in, when the caller knows it. A JPEG
  // is then decoded at the smallest DCT scale that still gives the size it
  // will be fitted to; the caller cannot name that size itself before the
  // photo's header says its shape. Zero in either means the full size.
  std::int32_t frameWidth = 0;
  std::int32_t frameHeight = 0;
  PhotoFit fit = PhotoFit::whole;
  // A photo whose declared size holds more pixels is refused before
  // anything is allocated for it.
  std::uint64_t pixelCap = kDefaultPixelCap;
  BackgroundColour background;
};

// An upright sRGB photo in the AVI frame layout: blue, green, red, the
// bottom row first, each row padded to a multiple of 4 bytes, so a photo of
// the frame's size is a frame as it stands.
struct PhotoImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::size_t rowBytes = 0;
  std::vector<std::uint8_t> pixels;

  // Row `fromBottom`, 0 being the bottom row; 3 × width bytes.
  std::span<const std::uint8_t> row(std::int32_t fromBottom) const {
    return {pixels.data() + static_cast<std::size_t>(fromBottom) * rowBytes, static_cast<std::size_t>(width) * 3};
  }
};

enum class PhotoOutcome {
  decoded,
  notAPhoto,   // no format this room knows (a BMP among them): the caller's own reader decides
  unreadable,  // a photo of a known format that cannot be read; `reason` says why
};

struct PhotoRead {
  PhotoOutcome outcome = PhotoOutcome::notAPhoto;
  PhotoFormat format = PhotoFormat::none;
  PhotoImage image;    // set when decoded
  std::string reason;  // set when unreadable: "cannot be read as a JPEG: " + reason
};

}  // namespace kestrio::photos
