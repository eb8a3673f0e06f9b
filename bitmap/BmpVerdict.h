#pragma once

#include <cstdint>

#include "bitmap/BmpFault.h"
#include "bitmap/BmpHeader.h"
#include "bitmap/FrameSize.h"

namespace kestrio {

// Whether the reader takes a BMP file, and if not, why. Every file is judged
// once, by judgeBmp; a refused file is one no frame can show, so it becomes
// what a failed load leaves: one white pixel.
enum class BmpVerdict {
  accepted,
  notOpened,         // the file cannot be opened (see openError)
  notBmp,            // its first two bytes are not "BM": a load leaves the image as it was
  cutInHeaders,      // the file ends inside the headers
  os2Header,         // a 12- or 16-byte OS/2 info header
  topRowFirst,       // a negative height
  runLengthCoded,    // RLE8 or RLE4
  colourMasks,       // bit-field masks at another depth than 16
  embeddedPicture,   // a JPEG or PNG inside the BMP
  otherCompression,  // any other compression code
  unsupportedDepth,  // bits per pixel other than 1, 4, 8, 16, 24 and 32
  noPixels,          // width or height 0, or a negative width
  overPixelCap,      // more than bmp::kMaxPixels pixels
};

// How the reading of one BMP file went: the verdict and the facts it rests on.
struct BmpReport {
  BmpVerdict verdict = BmpVerdict::notOpened;
  BmpFault fault = BmpFault::none;  // the system failed the open or a read: no verdict on the file
  int openError = 0;                // errno of a failed open
  BmpHeader header;                 // as far as the file gave it

  bool accepted() const { return verdict == BmpVerdict::accepted; }
  // What a load into an image reports: the file accepted and its grid had.
  bool loaded() const { return accepted() && fault != BmpFault::outOfMemory; }
  // Every header field arrived, whatever the verdict on them.
  bool headerRead() const {
    return verdict != BmpVerdict::notOpened && verdict != BmpVerdict::notBmp && verdict != BmpVerdict::cutInHeaders;
  }
};

// The gate: the verdict on headers read from an opened file.
BmpVerdict judgeBmp(const BmpHeaderReading& reading);

// The width and height that a conversion's frame takes from a file: the
// header's, where the gate took it or refused it for its pixel count alone;
// otherwise the 1 × 1 of a failed load.
struct BmpSize : FrameSize {
  BmpFault fault = BmpFault::none;  // the system failed the open or a read
};
BmpSize frameSizeOf(const BmpReport& report);

}  // namespace kestrio
