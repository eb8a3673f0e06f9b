#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrio::pictures {

// One JPEG picture found in a run of bytes.
struct FoundJpeg {
  std::size_t offset = 0;    // of its start-of-image marker
  std::size_t length = 0;    // through its end-of-image marker, or to the end of the bytes when cut short
  bool complete = true;      // false: the bytes ended before its end-of-image marker
  std::uint32_t width = 0;   // from its frame header
  std::uint32_t height = 0;  // 0 where a later line count would give it
};

// Walks the picture whose start-of-image marker stands at `start`, by its
// marker segments and their lengths, then its entropy-coded data. Gives
// nothing when the bytes there are no picture that a decoder could read: a
// frame header, quantisation tables and a scan are needed (Huffman tables may
// be left to the standard ones).
std::optional<FoundJpeg> walkJpeg(std::span<const std::uint8_t> bytes, std::size_t start);

// Every picture in `bytes`, front to back. The search goes on after each
// picture's end, so what lies inside a picture (an Exif thumbnail) is part of
// it and never a picture of its own.
std::vector<FoundJpeg> findJpegs(std::span<const std::uint8_t> bytes);

}  // namespace kestrio::pictures
