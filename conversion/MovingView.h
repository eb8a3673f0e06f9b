#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "bitmap/BmpFault.h"
#include "bitmap/BmpRowReader.h"
#include "bitmap/FrameSize.h"
#include "conversion/RowSource.h"

namespace kestrio {

// An image whose view moves while it is on screen (a pan and zoom, say):
// each of its frames is made afresh instead of being one picture held.
class MovingView {
 public:
  virtual ~MovingView() = default;

  // Set when the system failed a read the image was made from.
  virtual BmpFault fault() const = 0;
  // Frame `position` of the `count` frames the image is on screen, fades
  // into and out of it included: the frame's size, or a smaller picture
  // that sits at its bottom-left corner as any image does (the white pixel).
  // Asked for in order of `position`, as the frames are written.
  virtual void render(std::int32_t position, std::int32_t count, MadeImage& into) = 0;
};

// Makes an entry's moving view from its opened reader, for frames of that
// size; `entry` is its place in the list, so that a view may differ from
// entry to entry and still be the same in every run.
using ViewMaker = std::function<std::unique_ptr<MovingView>(BmpRowReader& reader, std::size_t entry, FrameSize frame)>;

}  // namespace kestrio
