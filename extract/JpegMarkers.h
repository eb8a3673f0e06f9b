#pragma once

#include <array>
#include <cstdint>

// The JPEG markers by name, and the JFIF signature: the extraction looks for
// the one, the pictures engine walks the others, and the tests build
// pictures of both.
namespace kestrio::jpeg {

// Every marker is this byte, then the marker's code.
inline constexpr std::uint8_t kMarkerPrefix = 0xFF;

enum Marker : std::uint8_t {
  stuffedZero = 0x00,  // in entropy-coded data: FF 00 is a data byte FF, no marker
  temporary = 0x01,    // TEM, left to arithmetic coders
  baselineFrame = 0xC0,
  progressiveFrame = 0xC2,
  huffmanTables = 0xC4,
  jpgReserved = 0xC8,
  arithmeticConditioning = 0xCC,
  lastFrame = 0xCF,  // frame headers run from C0 to here, but for C4, C8 and CC
  firstRestart = 0xD0,
  lastRestart = 0xD7,
  startOfImage = 0xD8,
  endOfImage = 0xD9,
  startOfScan = 0xDA,
  quantisationTables = 0xDB,
  restartInterval = 0xDD,
  firstApplication = 0xE0,  // APP0: JFIF
  exifApplication = 0xE1,   // APP1: Exif
  lastApplication = 0xEF,
  comment = 0xFE,
};

constexpr bool isRestart(std::uint8_t marker) { return marker >= firstRestart && marker <= lastRestart; }

// SOF0 to SOF15 but for the three codes that share their range.
constexpr bool isFrameHeader(std::uint8_t marker) {
  return marker >= baselineFrame && marker <= lastFrame && marker != huffmanTables && marker != jpgReserved &&
         marker != arithmeticConditioning;
}

constexpr bool isApplication(std::uint8_t marker) { return marker >= firstApplication && marker <= lastApplication; }

// "JFIF" and a zero byte: the identifier of a JFIF APP0 segment.
inline constexpr std::array<std::uint8_t, 5> kJfifSignature{0x4A, 0x46, 0x49, 0x46, 0x00};

}  // namespace kestrio::jpeg
