#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "bitmap/BmpFormat.h"
#include "bitmap/BmpVerdict.h"
#include "bitmap/ByteSource.h"
#include "tests/support/BgraPixel.h"

namespace kestrio {

// The reference image model: a picture in memory, width × height full
// pixels, never smaller than 1 × 1, with the bit depth, palette and
// resolution of the file it came from. Every operation that fails leaves a
// complete image behind, so callers may go on without testing results. The
// tests check the reader through it, and every frame the conversion writes
// against the frame of such an image (see FrameChunkOfImage.h).
//
// The grid is one block of rows stored bottom row first, the order in which
// both BMP and AVI files hold them; pixelAt hides that (row 0 is the top).
//
// Depth, palette and resolution are carried for what the image says of its
// source; no frame reads them, since frames are made of full pixels.
class BitmapImage {
 public:
  BitmapImage();  // 1 × 1 white, 24 bits, no palette, resolution 0
  BitmapImage(const BitmapImage&) = delete;
  BitmapImage& operator=(const BitmapImage&) = delete;
  BitmapImage(BitmapImage&&) noexcept = default;
  BitmapImage& operator=(BitmapImage&&) noexcept = default;

  std::int32_t getWidth() const { return width_; }
  std::int32_t getHeight() const { return height_; }
  std::int32_t getBitDepth() const { return bitDepth_; }
  std::int32_t xPixelsPerMeter() const { return xPixelsPerMeter_; }
  std::int32_t yPixelsPerMeter() const { return yPixelsPerMeter_; }

  // Present exactly while the depth is 1, 4 or 8; may hold fewer entries than
  // the depth allows after readBmp.
  bool hasPalette() const { return bmp::hasPaletteDepth(bitDepth_); }
  std::span<const BgraPixel> palette() const { return palette_; }

  // Coordinates outside the image are pulled to the nearest edge.
  BgraPixel& pixelAt(std::int32_t x, std::int32_t y);
  const BgraPixel& pixelAt(std::int32_t x, std::int32_t y) const;

  // Row `fromBottom` (0 is the bottom row), width pixels from left to right.
  std::span<BgraPixel> storedRow(std::int32_t fromBottom);
  std::span<const BgraPixel> storedRow(std::int32_t fromBottom) const;

  // A new all-white grid (alpha 0); false, and nothing changed, for a size
  // below 1 or one whose memory cannot be had.
  bool setSize(std::int32_t width, std::int32_t height);

  // 1, 4, 8, 16, 24 or 32; palette depths get the standard colour table.
  bool setBitDepth(std::int32_t bits);
  bool fillStandardPalette();

  // Loads a BMP file through the reader's gate and row decoder; see
  // BitmapImage.cpp. The report says whether the gate took the file and,
  // when the system failed the load, how.
  BmpReport readBmp(std::unique_ptr<ByteSource> source);
  BmpReport readBmp(const char* path);  // a narrow path

 private:
  void resetAfterFailedLoad();

  std::int32_t bitDepth_ = 24;
  std::int32_t width_ = 1;
  std::int32_t height_ = 1;
  std::vector<BgraPixel> pixels_;  // bottom row first
  std::vector<BgraPixel> palette_;
  std::int32_t xPixelsPerMeter_ = 0;
  std::int32_t yPixelsPerMeter_ = 0;
};

// The frame size that the headers of a file give (see frameSizeOf), read
// without its pixels.
BmpSize readBmpSize(const char* path);

}  // namespace kestrio
