// Built without libjpeg-turbo: no header is decoded.
#include "pictures/JpegHeader.h"

namespace kestrio::pictures {

HeaderCheck checkJpegHeader(std::span<const std::uint8_t>) { return {}; }

}  // namespace kestrio::pictures
