#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kestrio::pictures {

struct HeaderCheck {
  bool checked = false;   // false where this build has no JPEG decoder
  bool readable = false;  // the decoder read the header
  int width = 0;
  int height = 0;
  std::string problem;  // the decoder's words where it could not
};

// Decodes the header of a written picture, as a viewer would first.
HeaderCheck checkJpegHeader(std::span<const std::uint8_t> picture);

}  // namespace kestrio::pictures
