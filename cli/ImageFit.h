#pragma once

#include "bitmap/BmpRowReader.h"
#include "bitmap/FrameSize.h"
#include "cli/FrameThreads.h"
#include "conversion/RowSource.h"
#include "photos/Photo.h"

namespace kestrio::cli {

// How an image is fitted: whole, centred on the background, or filling the
// frame, centred and cropped.
struct FitStyle {
  bool fill = false;
  photos::BackgroundColour background;  // black unless asked
};

// The image that an opened reader accepted, scaled to fit a frame of
// `frame` size as the style asks, keeping its aspect ratio; an image of the
// frame's size comes back as it is. Rows are taken as they are decoded, so
// the memory it needs follows the frame, not the size the file declares.
// An entry that cannot be read stays the one white pixel it becomes
// anywhere. The image's fault is set where the system failed the read, or
// the resampler cannot take a frame this large. The helpers, where given,
// take part of the resampling; the bytes are the same.
MadeImage fitToFrame(BmpRowReader& reader, FrameSize frame, const FitStyle& style = {},
                     FrameThreads* helpers = nullptr);

// The image that an opened reader accepted, averaged down by the largest
// whole factor that still leaves it at least `cover` in both sides, or by a
// larger one where its bytes would pass what the resampler takes; sets
// `factor` to it. Otherwise as fitToFrame.
MadeImage readReduced(BmpRowReader& reader, FrameSize cover, std::int32_t& factor);

}  // namespace kestrio::cli
