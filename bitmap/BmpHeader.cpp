#include "bitmap/BmpHeader.h"

#include <array>
#include <cerrno>

#include "bitmap/BitmapImage.h"
#include "platform/FileHandles.h"

namespace kestrio {
namespace {

// Reads a little-endian field of sizeof(Field) bytes. Bytes that do not
// arrive keep the field's start value, as with a read straight into it.
template <typename Field>
bool readField(GuardedReader& in, Field& field) {
  static_assert(sizeof(Field) <= 4);
  std::array<std::uint8_t, sizeof(Field)> bytes;
  const auto start = static_cast<std::uint32_t>(field);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(start >> (8 * i));
  if (!in.readUnlessAtEnd(bytes.data(), bytes.size())) return false;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) value |= std::uint32_t{bytes[i]} << (8 * i);
  field = static_cast<Field>(value);
  return true;
}

BmpHeaderVerdict judge(const BmpHeader& header) {
  const bool depthOk = BitmapImage::isSupportedDepth(header.bitCount);
  const bool compressionOk =
      header.compression == kUncompressed || (header.compression == kBitFields && header.bitCount == 16);
  // A negative height marks rows stored top row first, which is not taken.
  const bool sizeOk = header.width > 0 && header.height > 0;
  return depthOk && compressionOk && sizeOk ? BmpHeaderVerdict::accepted : BmpHeaderVerdict::unsupported;
}

}  // namespace

BmpHeaderReading readBmpHeader(GuardedReader& in) {
  BmpHeaderReading reading{BmpHeaderVerdict::accepted, {}};
  BmpHeader& h = reading.header;
  const bool typeRead = readField(in, h.type);
  if (h.type != kBmpType) {
    reading.verdict = BmpHeaderVerdict::notBmp;
    return reading;
  }
  // Every field is read even after a refusal, as the file order demands.
  bool allRead = typeRead;
  allRead &= readField(in, h.fileSize);
  allRead &= readField(in, h.reserved1);
  allRead &= readField(in, h.reserved2);
  allRead &= readField(in, h.offBits);
  allRead &= readField(in, h.infoSize);
  allRead &= readField(in, h.width);
  allRead &= readField(in, h.height);
  allRead &= readField(in, h.planes);
  allRead &= readField(in, h.bitCount);
  allRead &= readField(in, h.compression);
  allRead &= readField(in, h.sizeImage);
  allRead &= readField(in, h.xPelsPerMeter);
  allRead &= readField(in, h.yPelsPerMeter);
  allRead &= readField(in, h.clrUsed);
  allRead &= readField(in, h.clrImportant);
  reading.verdict = allRead ? judge(h) : BmpHeaderVerdict::truncated;
  return reading;
}

BmpSize readBmpSize(const char* path) {
  platform::FileHandle file = platform::openByNarrowPath(path, "rb");
  BmpSize size;
  if (!file) {
    size.fault = faultOfError(errno);
    return size;
  }
  GuardedReader in(file.get());
  const BmpHeaderReading reading = readBmpHeader(in);
  size.fault = in.fault();
  if (reading.verdict != BmpHeaderVerdict::accepted) return size;
  size.width = reading.header.width;
  size.height = reading.header.height;
  return size;
}

}  // namespace kestrio
