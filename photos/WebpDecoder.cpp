// WebP through libwebp; its ICC profile and Exif data through libwebpdemux.
#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>

#include "photos/ExifOrientation.h"
#include "photos/PhotoDecoders.h"
#include "photos/PhotoSizes.h"

namespace kestrio::photos {
namespace {

// VP8_STATUS_OK and values outside the list both fall through to the general text; callers ask
// only after a failure.
const char* statusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "the decoder ran out of memory";
    case VP8_STATUS_INVALID_PARAM: return "the decoder was given a bad parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "the image data is broken";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "it uses a feature the decoder lacks";
    case VP8_STATUS_SUSPENDED: return "the decoder stopped";
    case VP8_STATUS_USER_ABORT: return "the decoder was stopped";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "the file ends before the image does";
    case VP8_STATUS_OK: break;
  }
  return "the decoder failed";
}

struct DemuxDelete {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

// The first chunk of `name` in the container, or none.
std::span<const std::uint8_t> chunkNamed(const WebPDemuxer* demux, const char* name, WebPChunkIterator& iterator) {
  // A null demuxer yields an empty span and leaves the iterator untouched. Chunk numbers start at
  // 1 in libwebpdemux.
  if (demux == nullptr || !WebPDemuxGetChunk(demux, name, 1, &iterator)) return {};
  return {iterator.chunk.bytes, iterator.chunk.size};
}

}  // namespace

// Reads the header, checks it, decodes straight into the result's buffer, and only then looks in
// the container for the colour profile and orientation.
DecodedPixels decodeWebp(std::span<const std::uint8_t> bytes, const PhotoRequest& request) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) refuse("the decoder cannot be set up");
  // Refers to config.input, so the WebPGetFeatures call below fills it in.
  const WebPBitstreamFeatures& features = config.input;
  const VP8StatusCode header = WebPGetFeatures(bytes.data(), bytes.size(), &config.input);
  if (header != VP8_STATUS_OK) refuse(statusText(header));
  if (features.has_animation) refuse("it is an animation");
  // Tested before the casts to unsigned, which would turn a negative side into a huge one.
  if (features.width < 0 || features.height < 0) refuse("it declares a negative size");
  checkDeclaredSize(static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height), request);

  // The channel count and the colour space below follow the same has_alpha flag, so the stride
  // matches what libwebp writes.
  DecodedPixels pixels = allocatePixels(features.width, features.height, features.has_alpha ? 4 : 3);
  // Decoded into the pixels' own rows.
  config.output.colorspace = features.has_alpha ? MODE_RGBA : MODE_RGB;
  // Tells libwebp to write into the buffer given here and not to allocate or free one itself.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = pixels.rows;
  // Fits an int: checkDeclaredSize limits the width to INT_MAX / 4, and a pixel has at most four
  // bytes.
  config.output.u.RGBA.stride = static_cast<int>(pixels.stride);
  config.output.u.RGBA.size = pixels.stride * static_cast<std::size_t>(pixels.height);
  const VP8StatusCode decoded = WebPDecode(bytes.data(), bytes.size(), &config);
  // Comes before the status test because refuse does not return, so the decoder's buffer state is
  // released after a failure too.
  WebPFreeDecBuffer(&config.output);
  if (decoded != VP8_STATUS_OK) refuse(statusText(decoded));

  const WebPData data{bytes.data(), bytes.size()};
  // If the container cannot be parsed, the demuxer is null and the decoded photo is still
  // returned, with an empty profile.
  const std::unique_ptr<WebPDemuxer, DemuxDelete> demux(WebPDemux(&data));
  // Zeroed so that it can be released even when chunkNamed returned without filling it.
  WebPChunkIterator iterator{};
  const std::span<const std::uint8_t> profile = chunkNamed(demux.get(), "ICCP", iterator);
  // The span points at memory the photo does not own, so the profile is copied into it.
  pixels.iccProfile.assign(profile.begin(), profile.end());
  // Released before the same iterator is used again for the Exif chunk.
  WebPDemuxReleaseChunkIterator(&iterator);
  pixels.orientation = exifOrientation(chunkNamed(demux.get(), "EXIF", iterator));
  WebPDemuxReleaseChunkIterator(&iterator);
  return pixels;
}

}  // namespace kestrio::photos
