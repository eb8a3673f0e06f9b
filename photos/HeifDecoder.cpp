// HEIF, HEIC and AVIF through libheif, which turns, mirrors and crops the
// image as the file's own transforms say; its Exif orientation is left
// alone, as the format asks.
#include <libheif/heif.h>

#include <climits>
#include <memory>

#include "photos/HeifExtents.h"
#include "photos/PhotoDecoders.h"
#include "photos/PhotoSizes.h"

namespace kestrio::photos {
namespace {

// This deleter and the two after it hand each libheif object back through its own free function,
// also when refuse() throws halfway through decodeHeif.
struct ContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct OptionsFree {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

// Turns a libheif status into the exception that decodePhoto catches, so a call wrapped in it
// needs no test of its own at the call site.
void check(const heif_error& error) {
  if (error.code != heif_error_Ok) refuse(error.message != nullptr ? error.message : "the decoder failed");
}

// An embedded ICC profile; nclx colour descriptions are taken as sRGB.
std::vector<std::uint8_t> iccProfileOf(const heif_image_handle* handle) {
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
  if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) return {};
  // A size of 0 gives an empty vector, which the colour conversion takes as sRGB. A profile that
  // cannot be fetched ends the same way, so it never costs the photo itself.
  std::vector<std::uint8_t> profile(heif_image_handle_get_raw_color_profile_size(handle));
  if (profile.empty() || heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok) {
    return {};
  }
  return profile;
}

}  // namespace

// The steps run from cheap to costly: extents, container, declared size, then pixels. A photo over
// the cap is thus turned away before its grid is decoded.
DecodedPixels decodeHeif(std::span<const std::uint8_t> bytes, const PhotoRequest& request) {
  const std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
  if (!context) refuse("the decoder cannot be set up");
  if (!heifExtentsInside(bytes)) refuse("its item locations reach past its data");
  // The context keeps pointing into `bytes` instead of copying them, so they must outlive it;
  // being local, it is freed before the caller gets control back.
  check(heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr));
  heif_image_handle* primary = nullptr;
  check(heif_context_get_primary_image_handle(context.get(), &primary));
  const std::unique_ptr<heif_image_handle, HandleRelease> handle(primary);
  // The size after the file's transforms, as large as the coded one.
  const int width = heif_image_handle_get_width(primary);
  const int height = heif_image_handle_get_height(primary);
  // Tested before the casts, which would turn -1 into a number close to 2^64.
  if (width < 0 || height < 0) refuse("it declares a negative size");
  checkDeclaredSize(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), request);

  const bool alpha = heif_image_handle_has_alpha_channel(primary) != 0;
  const std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
  if (!options) refuse("the decoder cannot be set up");
  // Samples deeper than eight bits are brought down to eight, the depth the test after decoding
  // insists on.
  options->convert_hdr_to_8bit = 1;
  heif_image* decoded = nullptr;
  check(heif_decode_image(primary, &decoded, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get()));
  // Shared because `rows` points into this image: the pixels take it along as their owner, while
  // the handle and the context are released on return.
  const std::shared_ptr<heif_image> image(decoded, heif_image_release);

  DecodedPixels pixels;
  pixels.channels = alpha ? 4 : 3;
  pixels.width = heif_image_get_width(decoded, heif_channel_interleaved);
  pixels.height = heif_image_get_height(decoded, heif_channel_interleaved);
  int stride = 0;
  pixels.rows = heif_image_get_plane(decoded, heif_channel_interleaved, &stride);
  // Rows may be padded but not short: 101 RGB pixels need 303 bytes, so a stride of 304 passes and
  // 302 is refused. The depth asked for is that of one sample, hence 8 for RGB and RGBA alike.
  if (pixels.rows == nullptr || pixels.width <= 0 || pixels.height <= 0 || stride < pixels.width * pixels.channels ||
      heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved) != 8) {
    refuse("the decoder gave no image of eight-bit samples");
  }
  // The decoded grid, not only the declared one, stays within the cap.
  checkDeclaredSize(static_cast<std::uint64_t>(pixels.width), static_cast<std::uint64_t>(pixels.height), request);
  pixels.stride = static_cast<std::size_t>(stride);
  pixels.owner = image;
  pixels.premultiplied = alpha && heif_image_is_premultiplied_alpha(decoded) != 0;
  pixels.iccProfile = iccProfileOf(primary);
  return pixels;
}

}  // namespace kestrio::photos
