#include "conversion/CrossFadeFrames.h"

#include <algorithm>
#include <optional>

#include "conversion/CrossFade.h"

namespace kestrio {

CrossFadeFrames::CrossFadeFrames(const BitmapImage& current, const BitmapImage& next, const AviStreamParams& params)
    : params_(params),
      coveredRows_(std::min(current.getHeight(), params.frameHeight)),
      coveredBytes_(3 * static_cast<std::size_t>(std::min(current.getWidth(), params.frameWidth))) {
  // crossFade's output is sized like the current image and sits at the
  // frame's bottom-left corner; the next image lends its nearest edge.
  pairs_.reserve(coveredBytes_ * static_cast<std::size_t>(coveredRows_));
  const std::int32_t columns = static_cast<std::int32_t>(coveredBytes_ / 3);
  for (std::int32_t stored = 0; stored < coveredRows_; ++stored) {
    const std::int32_t y = current.getHeight() - 1 - stored;
    const RgbaPixel* from = current.storedRow(stored).data();
    for (std::int32_t x = 0; x < columns; ++x) {
      const RgbaPixel& u = from[x];
      const RgbaPixel& v = next.pixelAt(x, y);
      pairs_.push_back(static_cast<std::uint16_t>(u.blue << 8 | v.blue));
      pairs_.push_back(static_cast<std::uint16_t>(u.green << 8 | v.green));
      pairs_.push_back(static_cast<std::uint16_t>(u.red << 8 | v.red));
    }
  }
}

void CrossFadeFrames::writeFrame(AviOutput& out, std::int32_t step, std::int32_t stepCount) const {
  const ChannelBlend blend(step, stepCount);
  const std::uint8_t* byPair = nullptr;
  std::optional<BlendTable> table;
  if (pairs_.size() >= BlendTable::kEntries) {
    table.emplace(blend);
    byPair = table->byPair();
  }
  writeFrameChunkHeader(out, params_);
  const std::uint64_t rowBytes = computeFrameRowBytes(params_.frameWidth);
  const std::uint16_t* pair = pairs_.data();
  for (std::int32_t stored = 0; stored < coveredRows_; ++stored) {
    for (std::size_t done = 0; done < coveredBytes_;) {
      const std::size_t count = std::min(coveredBytes_ - done, out.capacity());
      std::uint8_t* bytes = out.claim(count).data();
      if (byPair != nullptr) {
        for (std::size_t i = 0; i < count; ++i) bytes[i] = byPair[pair[i]];
      } else {
        for (std::size_t i = 0; i < count; ++i) {
          bytes[i] = blend(static_cast<std::uint8_t>(pair[i] >> 8), static_cast<std::uint8_t>(pair[i]));
        }
      }
      pair += count;
      done += count;
    }
    out.writeZeros(static_cast<std::size_t>(rowBytes) - coveredBytes_);
  }
  out.writeZeros(static_cast<std::size_t>(rowBytes * static_cast<std::uint64_t>(params_.frameHeight - coveredRows_)));
}

}  // namespace kestrio
