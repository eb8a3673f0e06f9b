#pragma once

#include <cstdint>
#include <vector>

#include "bitmap/BitmapImage.h"
#include "conversion/AviWriter.h"

namespace kestrio {

// The in-between frames that lead from one image to the next, written
// straight into frame chunks: byte for byte writeFrameChunk of what
// crossFade makes of the pair, without an output image. The pairs of
// channel values that meet in each frame byte are gathered once for all
// steps; each step then looks its bytes up in that step's blend table.
class CrossFadeFrames {
 public:
  CrossFadeFrames(const BitmapImage& current, const BitmapImage& next, const AviStreamParams& params);

  void writeFrame(AviOutput& out, std::int32_t step, std::int32_t stepCount) const;

 private:
  AviStreamParams params_;
  std::int32_t coveredRows_;
  std::size_t coveredBytes_;           // of each covered frame row
  std::vector<std::uint16_t> pairs_;   // u << 8 | v, in frame order
};

}  // namespace kestrio
