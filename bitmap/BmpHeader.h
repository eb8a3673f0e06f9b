#pragma once

#include <cstdint>

#include "bitmap/GuardedReader.h"

namespace kestrio {

// The file header and the 40-byte info header, as the file states them.
struct BmpHeader {
  std::uint16_t type = 0x4D42;  // an empty file passes the type test
  std::uint32_t fileSize = 0;
  std::uint16_t reserved1 = 0;
  std::uint16_t reserved2 = 0;
  std::int32_t offBits = 0;
  std::uint32_t infoSize = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t planes = 0;
  std::uint16_t bitCount = 0;
  std::uint32_t compression = 0;
  std::uint32_t sizeImage = 0;
  std::int32_t xPelsPerMeter = 0;
  std::int32_t yPelsPerMeter = 0;
  std::uint32_t clrUsed = 0;
  std::uint32_t clrImportant = 0;
};

struct BmpHeaderReading {
  BmpHeader header;
  bool isBmp = false;     // the type field says "BM"; nothing after it is read otherwise
  bool complete = false;  // every field arrived
};

// Reads the sixteen header fields in file order, every one even where an
// earlier one already rules the file out, as the file order demands.
BmpHeaderReading readBmpHeader(GuardedReader& in);

}  // namespace kestrio
