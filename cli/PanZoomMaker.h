#pragma once

#include "conversion/MovingView.h"
#include "photos/Photo.h"

namespace kestrio::cli {

// The moving views of --pan-zoom: each entry read, averaged down no further
// than its closest view needs, then panned and zoomed `zoom` times closer
// on `threads` threads in all, on bars of the background colour.
ViewMaker panZoomMaker(double zoom, unsigned threads, photos::BackgroundColour background);

}  // namespace kestrio::cli
