#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "photos/Photo.h"

namespace kestrio::photos {

// Pixels as a decoder leaves them: red, green, blue and, with four
// channels, alpha; the stored image's top row first, not yet turned upright
// nor converted from its embedded colour profile.
struct DecodedPixels {
  std::int32_t width = 0;
  std::int32_t height = 0;
  int channels = 3;
  bool premultiplied = false;  // colour already multiplied by alpha
  std::size_t stride = 0;      // bytes from one row to the next
  std::uint8_t* rows = nullptr;
  std::shared_ptr<void> owner;  // whatever holds `rows`
  std::vector<std::uint8_t> iccProfile;
  int orientation = 1;  // Exif's 1 to 8; 1 stands as stored
  // Set instead of `rows` when the decoder wrote the frame layout itself (a
  // JPEG standing upright): nothing is left to turn or lay over.
  std::optional<PhotoImage> framed;

  std::uint8_t* row(std::int32_t index) const { return rows + static_cast<std::size_t>(index) * stride; }
};

// A photo that cannot be read. Thrown inside this room only, never through
// a decoding library, and caught at its front door.
struct Unreadable {
  std::string reason;
};
[[noreturn]] inline void refuse(std::string reason) { throw Unreadable{std::move(reason)}; }

// Refuses a declared size of no pixels, more pixels than the caller's cap,
// or rows that a decoder's int arithmetic cannot hold at four bytes a pixel.
void checkDeclaredSize(std::uint64_t width, std::uint64_t height, const PhotoRequest& request);

// The upright size that a photo of `width` × `height` upright pixels is
// shown at in the request's frame, rounded to the nearest pixel; the photo's
// own size when the request names no frame.
struct ShownSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};
ShownSize shownSize(std::int64_t width, std::int64_t height, const PhotoRequest& request);

// An image of `width` × `height` in the frame layout, padding cleared.
PhotoImage framedImage(std::int32_t width, std::int32_t height);

// Room for `width` × `height` pixels of `channels` bytes, tightly packed;
// the size has passed checkDeclaredSize.
DecodedPixels allocatePixels(std::int32_t width, std::int32_t height, int channels);

// The decoders, one a format; each is built only with its library.
DecodedPixels decodeJpeg(std::span<const std::uint8_t> bytes, const PhotoRequest& request);
DecodedPixels decodePng(std::span<const std::uint8_t> bytes, const PhotoRequest& request);
DecodedPixels decodeWebp(std::span<const std::uint8_t> bytes, const PhotoRequest& request);
DecodedPixels decodeHeif(std::span<const std::uint8_t> bytes, const PhotoRequest& request);
DecodedPixels decodeTiff(std::span<const std::uint8_t> bytes, const PhotoRequest& request);

}  // namespace kestrio::photos
