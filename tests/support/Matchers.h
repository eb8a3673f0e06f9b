#pragma once

#include <ostream>

#include "bitmap/RgbaPixel.h"

namespace kestrio {

// Lets GoogleTest print pixels in failure messages.
inline std::ostream& operator<<(std::ostream& out, const RgbaPixel& p) {
  return out << "(b" << int{p.blue} << " g" << int{p.green} << " r" << int{p.red} << " a" << int{p.alpha} << ")";
}

}  // namespace kestrio
