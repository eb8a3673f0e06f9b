#include "photos/UprightPhoto.h"

#include <cstddef>

#include "photos/PhotoSizes.h"

namespace kestrio::photos {
namespace {

// Where the upright image's top-left pixel lies in the stored one, and the
// steps, in bytes, to the next pixel of an upright row and to the next
// upright row: Exif's eight orientations are the four corners, read along
// rows (1 to 4) or along columns (5 to 8).
struct Walk {
  std::ptrdiff_t origin;
  std::ptrdiff_t acrossStep;
  std::ptrdiff_t downStep;
};

Walk walkOf(const DecodedPixels& pixels) {
  const auto pixel = static_cast<std::ptrdiff_t>(pixels.channels);
  const auto row = static_cast<std::ptrdiff_t>(pixels.stride);
  const std::ptrdiff_t right = (pixels.width - 1) * pixel;
  const std::ptrdiff_t bottom = (pixels.height - 1) * row;
  switch (pixels.orientation) {
    case 2: return {right, -pixel, row};            // mirrored left to right
    case 3: return {bottom + right, -pixel, -row};  // turned half a turn
    case 4: return {bottom, pixel, -row};           // mirrored top to bottom
    case 5: return {0, row, pixel};                 // mirrored along the diagonal
    case 6: return {bottom, -row, pixel};           // to be turned a quarter clockwise
    case 7: return {bottom + right, -row, -pixel};  // mirrored along the other diagonal
    case 8: return {right, row, -pixel};            // to be turned a quarter anticlockwise
    default: return {0, pixel, row};
  }
}

// Colour `value` at `alpha` over `behind`, rounded.
std::uint8_t over(unsigned value, unsigned alpha, unsigned behind, bool premultiplied) {
  if (premultiplied) {
    const unsigned sum = value + (behind * (255 - alpha) + 127) / 255;
    return static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
  }
  return static_cast<std::uint8_t>((value * alpha + behind * (255 - alpha) + 127) / 255);
}

}  // namespace

PhotoImage uprightPhoto(const DecodedPixels& pixels, BackgroundColour background) {
  const bool turned = pixels.orientation >= 5 && pixels.orientation <= 8;
  PhotoImage image = turned ? framedImage(pixels.height, pixels.width) : framedImage(pixels.width, pixels.height);
  const Walk walk = walkOf(pixels);
  const bool alpha = pixels.channels == 4;
  for (std::int32_t y = 0; y < image.height; ++y) {
    std::ptrdiff_t at = walk.origin + y * walk.downStep;
    // Upright row y is the frame's row height - 1 - y: frames are bottom-up.
    std::uint8_t* to = image.pixels.data() + static_cast<std::size_t>(image.height - 1 - y) * image.rowBytes;
    for (std::int32_t x = 0; x < image.width; ++x, at += walk.acrossStep, to += 3) {
      const std::uint8_t* from = pixels.rows + at;
      if (alpha && from[3] != 255) {
        to[0] = over(from[2], from[3], background.blue, pixels.premultiplied);
        to[1] = over(from[1], from[3], background.green, pixels.premultiplied);
        to[2] = over(from[0], from[3], background.red, pixels.premultiplied);
      } else {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
      }
    }
  }
  return image;
}

}  // namespace kestrio::photos
