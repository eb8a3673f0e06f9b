/*
 * Builds the maker that turns one entry's reader into a pan-and-zoom view, which takes over the
 * pixels read for it.
 */
#include "cli/PanZoomMaker.h"

#include <memory>

#include "cli/ImageFit.h"
#include "cli/PanZoom.h"

namespace kestrio::cli {

ViewMaker panZoomMaker(double zoom, HelperPool& pool, photos::BackgroundColour background) {
  return [zoom, &pool, background](BmpRowReader& reader, std::size_t entry, FrameSize frame) {
    PanZoomPicture picture;
    picture.readable = reader.accepted();
    picture.bars[0] = background.blue, picture.bars[1] = background.green, picture.bars[2] = background.red;
    // A refused entry keeps the default photo size, so dimensions from a header that was not
    // accepted never reach panZoomCover.
    if (picture.readable) picture.photo = FrameSize{reader.width(), reader.height()};
    picture.pixels = readReduced(reader, panZoomCover(picture.photo, frame, zoom), picture.reduction);
    return std::make_unique<PanZoomView>(std::move(picture), frame, zoom, entry, pool.threads());
  };
}

}  // namespace kestrio::cli
