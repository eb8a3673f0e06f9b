// WebP through libwebp; its ICC profile and Exif data through libwebpdemux.
#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>

#include "photos/DecodedPixels.h"
#include "photos/ExifOrientation.h"

namespace kestrio::photos {
namespace {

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
  if (demux == nullptr || !WebPDemuxGetChunk(demux, name, 1, &iterator)) return {};
  return {iterator.chunk.bytes, iterator.chunk.size};
}

}  // namespace

DecodedPixels decodeWebp(std::span<const std::uint8_t> bytes, const PhotoRequest& request) {
  WebPBitstreamFeatures features{};
  const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK) refuse(statusText(status));
  if (features.has_animation) refuse("it is an animation");
  if (features.width < 0 || features.height < 0) refuse("it declares a negative size");
  checkDeclaredSize(static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height), request);

  DecodedPixels pixels = allocatePixels(features.width, features.height, features.has_alpha ? 4 : 3);
  const std::size_t size = pixels.stride * static_cast<std::size_t>(pixels.height);
  const auto stride = static_cast<int>(pixels.stride);
  const std::uint8_t* decoded = features.has_alpha
                                    ? WebPDecodeRGBAInto(bytes.data(), bytes.size(), pixels.rows, size, stride)
                                    : WebPDecodeRGBInto(bytes.data(), bytes.size(), pixels.rows, size, stride);
  if (decoded == nullptr) refuse("the image data cannot be decoded");

  const WebPData data{bytes.data(), bytes.size()};
  const std::unique_ptr<WebPDemuxer, DemuxDelete> demux(WebPDemux(&data));
  WebPChunkIterator iterator{};
  const std::span<const std::uint8_t> profile = chunkNamed(demux.get(), "ICCP", iterator);
  pixels.iccProfile.assign(profile.begin(), profile.end());
  WebPDemuxReleaseChunkIterator(&iterator);
  pixels.orientation = exifOrientation(chunkNamed(demux.get(), "EXIF", iterator));
  WebPDemuxReleaseChunkIterator(&iterator);
  return pixels;
}

}  // namespace kestrio::photos
