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

inline constexpr std::uint16_t kBmpType = 0x4D42;  // "BM"
inline constexpr std::uint32_t kUncompressed = 0;  // BI_RGB
inline constexpr std::uint32_t kBitFields = 3;     // BI_BITFIELDS, 16 bits only
inline constexpr std::int64_t kHeadersEnd = 54;    // 14-byte file header + 40

enum class BmpHeaderVerdict {
  notBmp,       // the first two bytes are not "BM": the image stays as it was
  truncated,    // the file ends inside the headers
  unsupported,  // compression, depth or size that the reader does not take
  accepted,
};

struct BmpHeaderReading {
  BmpHeaderVerdict verdict;
  BmpHeader header;
};

// Reads the sixteen header fields in file order and judges them.
BmpHeaderReading readBmpHeader(GuardedReader& in);

// The width and height that readBmp would leave in a new image, found from the
// headers alone (1 × 1 whenever the load would fail), without reading pixels.
struct BmpSize {
  std::int32_t width = 1;
  std::int32_t height = 1;
  BmpFault fault = BmpFault::none;  // the system failed the open or a read
};
BmpSize readBmpSize(const char* path);

}  // namespace kestrio
