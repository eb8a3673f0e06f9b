#pragma once

#include <cstdint>
#include <optional>

#include "bitmap/BmpRowReader.h"
#include "bitmap/FrameSize.h"
#include "cli/SpareBuffer.h"
#include "photos/Photo.h"

namespace kestrio::cli {

// Whether BMP rows of this depth cost more to unpack than the unpacked row
// costs to copy from another core.
bool unpackingAheadPays(std::int32_t depth);

// The rows of a BMP file that the reader accepted, unpacked to 24 bits on a
// helper ahead of their turn and laid out as a decoded photo is, so that
// the writing thread only copies them. Nullopt where that does not pay or
// would hold more than the frame: a depth whose rows are copied as stored,
// a picture of far more pixels than a frame of `frame` size (streamed in
// its turn, its rows cropped), or a read that the system failed (read
// again in its turn, which tells it). The pixels go into the spare buffer
// where there is one.
std::optional<photos::PhotoImage> unpackBmpAhead(BmpRowReader& reader, FrameSize frame, SpareBuffer& spare);

}  // namespace kestrio::cli
