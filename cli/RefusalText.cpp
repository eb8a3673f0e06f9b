/*
 * Turns a reader's verdict into the rest of a sentence about the file, adding header values or the
 * system's error text where they explain the refusal.
 */
#include "cli/RefusalText.h"

#include <cstring>

#include "bitmap/BmpFormat.h"

namespace kestrio::cli {

std::string describeRefusal(const BmpReport& report) {
  const BmpHeader& h = report.header;
  const std::string bits = std::to_string(h.bitCount) + "-bit";
  // The header's numbers go in as they are: width 0 and height 5 under noPixels give "has no
  // pixels (0 x 5)".
  const std::string size = std::to_string(h.width) + " x " + std::to_string(h.height);
  // Every case returns and there is no default, so compilers that warn about unhandled enumerators
  // can point out a new verdict; a value matching no case gets the general text at the end.
  switch (report.verdict) {
    case BmpVerdict::accepted: return "is a readable BMP file";
    case BmpVerdict::notOpened: return std::string("cannot be opened (") + std::strerror(report.openError) + ")";
    case BmpVerdict::notBmp: return "is not a BMP file";
    case BmpVerdict::cutInHeaders: return "ends inside its BMP headers";
    case BmpVerdict::os2Header: return "has an OS/2 bitmap header, which is not read";
    case BmpVerdict::topRowFirst: return "stores its top row first (a negative height), which is not read";
    case BmpVerdict::runLengthCoded: return "is a run-length coded BMP, which is not read";
    case BmpVerdict::colourMasks: return "is a " + bits + " BMP with colour masks, which is not read";
    case BmpVerdict::embeddedPicture:
      // Anything but kJpeg is called a PNG here, so this verdict must stay limited to those two
      // compressions.
      return std::string("holds a ") + (h.compression == bmp::kJpeg ? "JPEG" : "PNG") + " picture, which is not read";
    case BmpVerdict::otherCompression:
      return "uses compression " + std::to_string(h.compression) + ", which is not read";
    case BmpVerdict::unsupportedDepth:
      return "has " + std::to_string(h.bitCount) + " bits per pixel, which is not read (1, 4, 8, 16, 24 and 32 are)";
    case BmpVerdict::noPixels: return "has no pixels (" + size + ")";
    case BmpVerdict::overPixelCap:
      return "has " + size + " pixels, more than the " + std::to_string(bmp::kMaxPixels) + " that are read";
  }
  return "cannot be read";
}

}  // namespace kestrio::cli
