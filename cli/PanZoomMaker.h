#pragma once

#include "cli/HelperPool.h"
#include "conversion/MovingView.h"
#include "photos/Photo.h"

namespace kestrio::cli {

// The moving views of --pan-zoom: each entry read, averaged down no further
// than its closest view needs, then panned and zoomed `zoom` times closer
// with the helpers of `pool`, which outlives the maker, on bars of the
// background colour.
ViewMaker panZoomMaker(double zoom, HelperPool& pool, photos::BackgroundColour background);

}  // namespace kestrio::cli
