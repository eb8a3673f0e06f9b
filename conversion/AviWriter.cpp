#include "conversion/AviWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "conversion/AviLayout.h"

namespace kestrio {
namespace {

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t multiplySaturated(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > kSaturated / a) return kSaturated;
  return a * b;
}

std::uint64_t addSaturated(std::uint64_t a, std::uint64_t b) { return b > kSaturated - a ? kSaturated : a + b; }

std::uint64_t moviListSize(const AviStreamParams& p) {
  return addSaturated(avi::kFourCCBytes, multiplySaturated(static_cast<std::uint64_t>(p.frameCount),
                                                           addSaturated(avi::kChunkHeaderBytes, p.frameBytes)));
}

}  // namespace

std::uint64_t computeFrameRowBytes(std::int32_t width) { return (3 * static_cast<std::uint64_t>(width) + 3) / 4 * 4; }

std::uint64_t computeFrameBytes(std::int32_t width, std::int32_t height) {
  return multiplySaturated(computeFrameRowBytes(width), static_cast<std::uint64_t>(height));
}

std::uint64_t computeRiffSize(const AviStreamParams& params) {
  const std::uint64_t indexBytes = avi::kIndexEntryBytes * static_cast<std::uint64_t>(params.frameCount);
  return addSaturated(addSaturated(avi::kRiffOverhead, moviListSize(params)), indexBytes);
}

std::uint32_t computeMicrosPerFrame(double frameRate) {
  const double micros = avi::kMicrosPerSecond / frameRate;
  // Below about 0.000233 frames per second the quotient leaves 32 bits.
  if (!(micros < 4294967296.0)) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(micros);
}

void writeFourCC(AviOutput& out, const char (&code)[5]) { out.write(code, 4); }

void writeU32(AviOutput& out, std::uint32_t value) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  out.write(bytes, 4);
}

void writeU16(AviOutput& out, std::uint16_t value) {
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
  out.write(bytes, 2);
}

void writeChunkHeader(AviOutput& out, const char (&code)[5], std::uint32_t size) {
  writeFourCC(out, code);
  writeU32(out, size);
}

void writeListHeader(AviOutput& out, const char (&code)[5], std::uint32_t size, const char (&type)[5]) {
  writeChunkHeader(out, code, size);
  writeFourCC(out, type);
}

void writeMainHeader(AviOutput& out, const AviStreamParams& p, std::uint32_t totalFrames) {
  writeChunkHeader(out, "avih", avi::kMainHeaderBytes);
  writeU32(out, computeMicrosPerFrame(p.frameRate));                  // dwMicroSecPerFrame
  writeU32(out, 0);                                                   // dwMaxBytesPerSec
  writeU32(out, 0);                                                   // dwPaddingGranularity
  writeU32(out, avi::kHasIndex);                                      // dwFlags
  writeU32(out, totalFrames);                                         // dwTotalFrames
  writeU32(out, 0);                                                   // dwInitialFrames
  writeU32(out, 1);                                                   // dwStreams
  writeU32(out, static_cast<std::uint32_t>(p.frameBytes));            // dwSuggestedBufferSize
  writeU32(out, static_cast<std::uint32_t>(p.frameWidth));            // dwWidth
  writeU32(out, static_cast<std::uint32_t>(p.frameHeight));           // dwHeight
  for (int reserved = 0; reserved < 4; ++reserved) writeU32(out, 0);  // dwReserved
}

void writeStreamHeader(AviOutput& out, const AviStreamParams& p) {
  const auto width = static_cast<std::uint32_t>(p.frameWidth);
  const auto height = static_cast<std::uint32_t>(p.frameHeight);
  writeChunkHeader(out, "strh", avi::kStreamHeaderBytes);
  writeFourCC(out, "vids");                                 // fccType
  writeFourCC(out, "DIB ");                                 // fccHandler
  writeU32(out, 0);                                         // dwFlags
  writeU32(out, 0);                                         // wPriority, wLanguage
  writeU32(out, 0);                                         // dwInitialFrames
  writeU32(out, computeMicrosPerFrame(p.frameRate));        // dwScale
  writeU32(out, avi::kMicrosPerSecond);                     // dwRate
  writeU32(out, 0);                                         // dwStart
  writeU32(out, static_cast<std::uint32_t>(p.frameCount));  // dwLength
  writeU32(out, static_cast<std::uint32_t>(p.frameBytes));  // dwSuggestedBufferSize
  writeU32(out, 0);                                         // dwQuality
  writeU32(out, 0);                                         // dwSampleSize
  writeU32(out, 0);                                         // rcFrame left, top
  writeU16(out, static_cast<std::uint16_t>(width));         // rcFrame right
  writeU16(out, static_cast<std::uint16_t>(height));        // rcFrame bottom
}

void writeStreamFormat(AviOutput& out, const AviStreamParams& p) {
  writeChunkHeader(out, "strf", avi::kStreamFormatBytes);
  writeU32(out, avi::kStreamFormatBytes);                    // biSize
  writeU32(out, static_cast<std::uint32_t>(p.frameWidth));   // biWidth
  writeU32(out, static_cast<std::uint32_t>(p.frameHeight));  // biHeight: positive, rows bottom row first
  writeU16(out, 1);                                          // biPlanes
  writeU16(out, avi::kBitsPerPixel);                         // biBitCount
  writeU32(out, 0);                                          // biCompression: BI_RGB
  writeU32(out, static_cast<std::uint32_t>(p.frameBytes));   // biSizeImage
  writeU32(out, avi::kPixelsPerMetre);                       // biXPelsPerMeter
  writeU32(out, avi::kPixelsPerMetre);                       // biYPelsPerMeter
  writeU32(out, 0);                                          // biClrUsed
  writeU32(out, 0);                                          // biClrImportant
}

// Every size below fits 32 bits: the caller refuses a riffSize over 2048 MiB.
void writeAviHeaders(AviOutput& out, const AviStreamParams& p) {
  writeListHeader(out, "RIFF", static_cast<std::uint32_t>(computeRiffSize(p)), "AVI ");
  writeListHeader(out, "LIST", avi::kHeaderListSize, "hdrl");
  writeMainHeader(out, p, static_cast<std::uint32_t>(p.frameCount));
  writeListHeader(out, "LIST", avi::kStreamListSize, "strl");
  writeStreamHeader(out, p);
  writeStreamFormat(out, p);
  writeListHeader(out, "LIST", static_cast<std::uint32_t>(moviListSize(p)), "movi");
}

void writeFrameChunkHeader(AviOutput& out, const AviStreamParams& p) {
  writeChunkHeader(out, "00db", static_cast<std::uint32_t>(p.frameBytes));
}

void writeLegacyIndex(AviOutput& out, const AviStreamParams& p, std::int32_t frames) {
  writeChunkHeader(out, "idx1", avi::kIndexEntryBytes * static_cast<std::uint32_t>(frames));
  std::uint64_t offset = avi::kFourCCBytes;  // from the "movi" type code
  for (std::int32_t frame = 0; frame < frames; ++frame) {
    writeFourCC(out, "00db");                                 // ckid
    writeU32(out, avi::kKeyFrame);                            // dwFlags
    writeU32(out, static_cast<std::uint32_t>(offset));        // dwChunkOffset
    writeU32(out, static_cast<std::uint32_t>(p.frameBytes));  // dwChunkLength
    offset += avi::kChunkHeaderBytes + p.frameBytes;
  }
}

void writeAviIndex(AviOutput& out, const AviStreamParams& p) { writeLegacyIndex(out, p, p.frameCount); }

}  // namespace kestrio
