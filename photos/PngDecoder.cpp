// PNG through libspng: every bit depth and colour type, interlaced or not.
#include <spng.h>

#include <memory>
#include <vector>

#include "photos/ExifOrientation.h"
#include "photos/PhotoDecoders.h"
#include "photos/PhotoSizes.h"

namespace kestrio::photos {
namespace {

struct ContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// Text, profiles and other chunks beside the image may take this much
// memory; a PNG that claims more is no photo.
constexpr std::size_t kChunkMemory = std::size_t{64} << 20;

// In colour types 4 and 6 each pixel stores its own alpha; the other types can be transparent only
// through a tRNS chunk.
constexpr unsigned kGreyAlpha = 4;
constexpr unsigned kRgbAlpha = 6;

// libspng returns 0 for success; any other code ends the decode with the library's own text as the
// reason.
void check(int error) {
  if (error != 0) refuse(spng_strerror(error));
}

// Sixteen-bit samples to eight, rounded to the nearest.
void roundTo8Bits(const std::vector<std::uint16_t>& wide, DecodedPixels& pixels) {
  // The first factor is widened to size_t so that the whole product is computed in that type.
  const std::size_t samples = static_cast<std::size_t>(pixels.width) * pixels.height * pixels.channels;
  // Adding half the divisor rounds: 128 gives 65407 / 65535 = 0, while 129 gives 65662 / 65535 =
  // 1. The largest sum, 16744192, fits in 32 bits.
  for (std::size_t i = 0; i < samples; ++i)
    pixels.rows[i] = static_cast<std::uint8_t>((wide[i] * 255u + 32767u) / 65535u);
}

}  // namespace

DecodedPixels decodePng(std::span<const std::uint8_t> bytes, const PhotoRequest& request) {
  const std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(0));
  if (!context) refuse("the decoder cannot be set up");
  spng_ctx* png = context.get();
  // Set before the first read, so the limits hold for every chunk that is parsed.
  check(spng_set_chunk_limits(png, kChunkMemory, kChunkMemory));
  check(spng_set_png_buffer(png, bytes.data(), bytes.size()));
  spng_ihdr header{};
  check(spng_get_ihdr(png, &header));
  // Must come before allocatePixels, which trusts the size it is given.
  checkDeclaredSize(header.width, header.height, request);

  spng_trns transparency{};
  const bool alpha =
      header.color_type == kGreyAlpha || header.color_type == kRgbAlpha || spng_get_trns(png, &transparency) == 0;
  const bool wide = header.bit_depth == 16;
  // Sixteen-bit images are decoded as RGBA even when opaque, so they take four channels whether or
  // not they have alpha.
  const int channels = alpha || wide ? 4 : 3;
  const int format = wide ? SPNG_FMT_RGBA16 : alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
  std::size_t decodedSize = 0;
  check(spng_decoded_image_size(png, format, &decodedSize));

  DecodedPixels pixels =
      allocatePixels(static_cast<std::int32_t>(header.width), static_cast<std::int32_t>(header.height), channels);
  // libspng will write decodedSize bytes, so they must match the buffer exactly. Wide samples take
  // two bytes each: 10 x 10 pixels have a stride of 40 and decode to 800 bytes.
  if (decodedSize != pixels.stride * static_cast<std::size_t>(pixels.height) * (wide ? 2 : 1)) {
    refuse("the decoder's image size differs from the header's");
  }
  if (wide) {
    std::vector<std::uint16_t> samples(decodedSize / 2);
    check(spng_decode_image(png, samples.data(), decodedSize, format, SPNG_DECODE_TRNS));
    roundTo8Bits(samples, pixels);
  } else {
    check(spng_decode_image(png, pixels.rows, decodedSize, format, SPNG_DECODE_TRNS));
  }
  // Asked after the image: eXIf may follow the image data.
  spng_exif exif{};
  // A nonzero result means there is no usable eXIf chunk, and the orientation keeps its default.
  if (spng_get_exif(png, &exif) == 0) {
    pixels.orientation = exifOrientation({reinterpret_cast<const std::uint8_t*>(exif.data), exif.length});
  }
  spng_iccp profile{};
  if (spng_get_iccp(png, &profile) == 0) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(profile.profile);
    // Copied because the profile's memory belongs to the context, which is freed on return.
    pixels.iccProfile.assign(data, data + profile.profile_len);
  }
  return pixels;
}

}  // namespace kestrio::photos
