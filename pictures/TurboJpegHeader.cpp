// The header check through libjpeg-turbo's TurboJPEG interface.
#include <turbojpeg.h>

#include <limits>

#include "pictures/JpegHeader.h"

namespace kestrio::pictures {

HeaderCheck checkJpegHeader(std::span<const std::uint8_t> picture) {
  HeaderCheck check;
  check.checked = true;
  if (picture.size() > std::numeric_limits<unsigned long>::max()) {
    check.problem = "too large for the decoder";
    return check;
  }
  tjhandle decoder = tjInitDecompress();
  if (decoder == nullptr) {
    check.problem = tjGetErrorStr2(nullptr);
    return check;
  }
  int subsampling = 0;
  int colourSpace = 0;
  // TurboJPEG takes a non-const buffer in its 2.x interface but only reads it.
  unsigned char* bytes = const_cast<unsigned char*>(picture.data());
  if (tjDecompressHeader3(decoder, bytes, static_cast<unsigned long>(picture.size()), &check.width, &check.height,
                          &subsampling, &colourSpace) == 0) {
    check.readable = true;
  } else {
    check.problem = tjGetErrorStr2(decoder);
  }
  tjDestroy(decoder);
  return check;
}

}  // namespace kestrio::pictures
