#pragma once

#include <ostream>

#include "tests/support/BgraPixel.h"

namespace kestrio {

// Lets GoogleTest print pixels in failure messages.
inline std::ostream& operator<<(std::ostream& out, const BgraPixel& p) {
  return out << "(b" << int{p.blue} << " g" << int{p.green} << " r" << int{p.red} << " a" << int{p.alpha} << ")";
}

}  // namespace kestrio
