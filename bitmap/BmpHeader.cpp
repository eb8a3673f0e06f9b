#include "bitmap/BmpHeader.h"

#include <array>

#include "bitmap/BmpFormat.h"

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

}  // namespace

BmpHeaderReading readBmpHeader(GuardedReader& in) {
  BmpHeaderReading reading;
  BmpHeader& h = reading.header;
  bool allRead = readField(in, h.type);
  reading.isBmp = h.type == bmp::kType;
  if (!reading.isBmp) return reading;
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
  reading.complete = allRead;
  return reading;
}

}  // namespace kestrio
