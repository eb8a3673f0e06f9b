#include "conversion/AviWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kestrio {
namespace {

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t multiplySaturated(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > kSaturated / a) return kSaturated;
  return a * b;
}

std::uint64_t addSaturated(std::uint64_t a, std::uint64_t b) {
  return b > kSaturated - a ? kSaturated : a + b;
}

std::uint64_t moviListSize(const AviStreamParams& p) {
  return addSaturated(4, multiplySaturated(static_cast<std::uint64_t>(p.frameCount), addSaturated(8, p.frameBytes)));
}

std::uint32_t indexSize(const AviStreamParams& p) {
  return 16 * static_cast<std::uint32_t>(p.frameCount);
}

constexpr std::uint32_t kHasIndex = 0x10;  // AVIF_HASINDEX
constexpr std::uint32_t kKeyFrame = 0x10;  // AVIIF_KEYFRAME

}  // namespace

std::uint64_t computeFrameRowBytes(std::int32_t width) {
  return (3 * static_cast<std::uint64_t>(width) + 3) / 4 * 4;
}

std::uint64_t computeFrameBytes(std::int32_t width, std::int32_t height) {
  return multiplySaturated(computeFrameRowBytes(width), static_cast<std::uint64_t>(height));
}

std::uint64_t computeRiffSize(const AviStreamParams& params) {
  const std::uint64_t indexBytes = 16 * static_cast<std::uint64_t>(params.frameCount);
  return addSaturated(addSaturated(220, moviListSize(params)), indexBytes);
}

std::uint32_t computeMicrosPerFrame(double frameRate) {
  const double micros = 1000000.0 / frameRate;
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

// Every size below fits 32 bits: the caller refuses a riffSize over 2048 MiB.
void writeAviHeaders(AviOutput& out, const AviStreamParams& p) {
  const std::uint32_t micros = computeMicrosPerFrame(p.frameRate);
  const auto frameBytes = static_cast<std::uint32_t>(p.frameBytes);
  const auto frameCount = static_cast<std::uint32_t>(p.frameCount);
  const auto width = static_cast<std::uint32_t>(p.frameWidth);
  const auto height = static_cast<std::uint32_t>(p.frameHeight);

  writeFourCC(out, "RIFF");
  writeU32(out, static_cast<std::uint32_t>(computeRiffSize(p)));
  writeFourCC(out, "AVI ");

  writeFourCC(out, "LIST");
  writeU32(out, 192);
  writeFourCC(out, "hdrl");

  writeFourCC(out, "avih");
  writeU32(out, 56);
  writeU32(out, micros);      // dwMicroSecPerFrame
  writeU32(out, 0);           // dwMaxBytesPerSec
  writeU32(out, 0);           // dwPaddingGranularity
  writeU32(out, kHasIndex);   // dwFlags
  writeU32(out, frameCount);  // dwTotalFrames
  writeU32(out, 0);           // dwInitialFrames
  writeU32(out, 1);           // dwStreams
  writeU32(out, frameBytes);  // dwSuggestedBufferSize
  writeU32(out, width);       // dwWidth
  writeU32(out, height);      // dwHeight
  for (int reserved = 0; reserved < 4; ++reserved) writeU32(out, 0);  // dwReserved

  writeFourCC(out, "LIST");
  writeU32(out, 116);
  writeFourCC(out, "strl");

  writeFourCC(out, "strh");
  writeU32(out, 56);
  writeFourCC(out, "vids");   // fccType
  writeFourCC(out, "DIB ");   // fccHandler
  writeU32(out, 0);           // dwFlags
  writeU32(out, 0);           // wPriority, wLanguage
  writeU32(out, 0);           // dwInitialFrames
  writeU32(out, micros);      // dwScale
  writeU32(out, 1000000);     // dwRate
  writeU32(out, 0);           // dwStart
  writeU32(out, frameCount);  // dwLength
  writeU32(out, frameBytes);  // dwSuggestedBufferSize
  writeU32(out, 0);           // dwQuality
  writeU32(out, 0);           // dwSampleSize
  writeU32(out, 0);           // rcFrame left, top
  writeU16(out, static_cast<std::uint16_t>(width));   // rcFrame right
  writeU16(out, static_cast<std::uint16_t>(height));  // rcFrame bottom

  writeFourCC(out, "strf");
  writeU32(out, 40);
  writeU32(out, 40);          // biSize
  writeU32(out, width);       // biWidth
  writeU32(out, height);      // biHeight: positive, rows bottom row first
  writeU16(out, 1);           // biPlanes
  writeU16(out, 24);          // biBitCount
  writeU32(out, 0);           // biCompression: BI_RGB
  writeU32(out, frameBytes);  // biSizeImage
  writeU32(out, 3780);        // biXPelsPerMeter
  writeU32(out, 3780);        // biYPelsPerMeter
  writeU32(out, 0);           // biClrUsed
  writeU32(out, 0);           // biClrImportant

  writeFourCC(out, "LIST");
  writeU32(out, static_cast<std::uint32_t>(moviListSize(p)));
  writeFourCC(out, "movi");
}

void writeFrameChunkHeader(AviOutput& out, const AviStreamParams& p) {
  writeFourCC(out, "00db");
  writeU32(out, static_cast<std::uint32_t>(p.frameBytes));
}

void writeFrameChunk(AviOutput& out, const BitmapImage& image, const AviStreamParams& p) {
  writeFrameChunkHeader(out, p);
  const std::uint64_t rowBytes = computeFrameRowBytes(p.frameWidth);
  const std::int32_t coveredRows = std::min(image.getHeight(), p.frameHeight);
  const std::int32_t coveredColumns = std::min(image.getWidth(), p.frameWidth);
  // Pixels go out in pieces that fit the output's buffer, however wide a row.
  const std::size_t piecePixels = out.capacity() / 3;

  for (std::int32_t stored = 0; stored < coveredRows; ++stored) {
    const RgbaPixel* pixel = image.storedRow(stored).data();
    for (std::int32_t done = 0; done < coveredColumns;) {
      const auto count = static_cast<std::int32_t>(std::min<std::size_t>(piecePixels, static_cast<std::size_t>(coveredColumns - done)));
      std::uint8_t* bytes = out.claim(3 * static_cast<std::size_t>(count)).data();
      // Blue, green, red lead each pixel: four bytes go out and the next
      // pixel overwrites the fourth, which leaves the last one to three.
      for (std::int32_t i = 0; i + 1 < count; ++i, ++pixel, bytes += 3) std::memcpy(bytes, pixel, 4);
      std::memcpy(bytes, pixel, 3);
      ++pixel;
      done += count;
    }
    out.writeZeros(static_cast<std::size_t>(rowBytes - 3 * static_cast<std::uint64_t>(coveredColumns)));
  }
  out.writeZeros(static_cast<std::size_t>(rowBytes * static_cast<std::uint64_t>(p.frameHeight - coveredRows)));
}

void writeAviIndex(AviOutput& out, const AviStreamParams& p) {
  writeFourCC(out, "idx1");
  writeU32(out, indexSize(p));
  std::uint64_t offset = 4;
  for (std::int32_t frame = 0; frame < p.frameCount; ++frame) {
    writeFourCC(out, "00db");                                  // ckid
    writeU32(out, kKeyFrame);                                  // dwFlags
    writeU32(out, static_cast<std::uint32_t>(offset));         // dwChunkOffset
    writeU32(out, static_cast<std::uint32_t>(p.frameBytes));   // dwChunkLength
    offset += 8 + p.frameBytes;
  }
}

}  // namespace kestrio
