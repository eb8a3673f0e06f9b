#pragma once

#include "conversion/MovingView.h"

namespace kestrio::cli {

// The moving views of --pan-zoom: each entry read, averaged down no further
// than its closest view needs, then panned and zoomed `zoom` times closer
// on `threads` threads in all.
ViewMaker panZoomMaker(double zoom, unsigned threads);

}  // namespace kestrio::cli
