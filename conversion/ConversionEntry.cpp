#include "conversion/ConversionEntry.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "bitmap/BmpHeader.h"
#include "conversion/CrossFadeFrames.h"
#include "conversion/ImageList.h"
#include "conversion/StreamedFrame.h"
#include "platform/FileHandles.h"

namespace kestrio {
namespace {

// Keeps every size field of the file within 32 bits.
constexpr std::uint64_t kMaxRiffSize = std::uint64_t{2048} * 1024 * 1024;

BitmapImage loadImage(const std::string& name) {
  BitmapImage image;
  image.readBmp(name.c_str());  // a failed read leaves an image that stands in
  return image;
}

// Headers, every frame in list order, and the index. Stops at the first
// failed write; the caller learns it from out.failed().
void writeAllFrames(const ConversionState& state, const AviStreamParams& params, AviOutput& out) {
  writeAviHeaders(out, params);
  const std::size_t count = state.imageNames.size();
  const bool fading = state.inBetweenCount > 1;
  std::optional<BitmapImage> carried;  // the last pair's next image is this entry
  for (std::size_t k = 0; k < count && !out.failed(); ++k) {
    const bool pairFollows = fading && k + 1 < count;
    if (!pairFollows && !carried) {
      // A frame of its own needs no picture in memory.
      writeFrameChunkFromBmp(out, state.imageNames[k], params);
      continue;
    }
    BitmapImage current = carried ? std::move(*carried) : loadImage(state.imageNames[k]);
    carried.reset();
    if (pairFollows) {
      BitmapImage next = loadImage(state.imageNames[k + 1]);
      const CrossFadeFrames frames(current, next, params);
      for (std::int32_t step = 0; step < state.inBetweenCount && !out.failed(); ++step) {
        frames.writeFrame(out, step, state.inBetweenCount);
      }
      carried = std::move(next);
    } else {
      writeFrameChunk(out, current, params);
    }
  }
  if (!out.failed()) writeAviIndex(out, params);
}

}  // namespace

ConversionOutcome convertImageList(ConversionState& state, const ConversionRequest& request) {
  ConversionOutcome outcome;
  auto fail = [&outcome](ConversionResult result) {
    outcome.result = result;
    return outcome;
  };

  state.reset();
  if (request.inBetweenCount != 0) state.inBetweenCount = std::max(request.inBetweenCount, 1);

  std::optional<std::vector<std::string>> names = readImageList(request.listPath);
  if (!names || names->empty()) return fail(ConversionResult::listUnusable);
  state.imageNames = std::move(*names);
  const std::uint64_t imageCount = state.imageNames.size();
  state.imageCount = static_cast<std::int32_t>(std::min<std::uint64_t>(imageCount, std::numeric_limits<std::int32_t>::max()));

  if (request.frameRateHundredths <= 0) return fail(ConversionResult::badFrameRate);
  state.frameRate = static_cast<double>(request.frameRateHundredths) * 0.01;

  // The first entry fixes the frame size from its headers alone, so a frame
  // too large to write is refused before any pixel memory is touched.
  const BmpSize frameSize = readBmpSize(state.imageNames.front().c_str());
  state.frameRate *= static_cast<double>(state.inBetweenCount);
  state.frameWidth = frameSize.width;
  state.frameHeight = frameSize.height;

  const std::uint64_t frameCount = (imageCount - 1) * static_cast<std::uint64_t>(state.inBetweenCount) + 1;
  if (frameCount > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    return fail(ConversionResult::tooLarge);  // every frame adds at least 28 bytes
  }
  AviStreamParams& params = outcome.params;
  params.frameWidth = state.frameWidth;
  params.frameHeight = state.frameHeight;
  params.frameCount = static_cast<std::int32_t>(frameCount);
  params.frameRate = state.frameRate;
  params.frameBytes = computeFrameBytes(state.frameWidth, state.frameHeight);
  const std::uint64_t riffSize = computeRiffSize(params);
  if (riffSize > kMaxRiffSize) return fail(ConversionResult::tooLarge);

  platform::FileHandle file;
  std::FILE* stream = request.aviStream;
  if (stream == nullptr) {
    file = platform::openByWidePath(request.aviPath, "wb");
    if (!file) return fail(ConversionResult::cannotCreate);
    stream = file.get();
  }
  AviOutput out(stream);
  writeAllFrames(state, params, out);

  bool written = out.flush();
  written = (file ? platform::closeChecked(file) : std::fflush(stream) == 0) && written;
  if (!written) return fail(ConversionResult::writeFailed);
  outcome.fileBytes = riffSize + 8;
  return outcome;
}

}  // namespace kestrio
