// A TIFF read through by libtiff from memory, its complaints kept to
// ourselves: the tool says itself what it makes of a damaged picture.
#include "pictures/types/LibTiffCheck.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace kestrio::pictures {
namespace {

// Larger than a strip of any picture a document holds; libtiff is held to
// it too, so a crafted size costs no memory.
constexpr tmsize_t kLargestPiece = tmsize_t{256} << 20;

struct Memory {
  std::span<const std::uint8_t> bytes;
  std::uint64_t position = 0;
  bool failed = false;
};

Memory& memoryOf(thandle_t handle) { return *static_cast<Memory*>(handle); }

tmsize_t readProc(thandle_t handle, void* destination, tmsize_t size) {
  Memory& memory = memoryOf(handle);
  if (size < 0 || memory.position >= memory.bytes.size()) return 0;
  const auto count = static_cast<std::size_t>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(size), memory.bytes.size() - memory.position));
  std::memcpy(destination, memory.bytes.data() + memory.position, count);
  memory.position += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) { return 0; }

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
  Memory& memory = memoryOf(handle);
  const std::uint64_t base = whence == SEEK_CUR ? memory.position : whence == SEEK_END ? memory.bytes.size() : 0;
  memory.position = base + offset;
  return memory.position;
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return memoryOf(handle).bytes.size(); }
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

int onError(TIFF*, void* handle, const char*, const char*, va_list) {
  memoryOf(handle).failed = true;
  return 1;
}
int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsRelease {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
struct TiffClose {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// Every strip or tile of the current directory decoded.
bool piecesDecode(TIFF* tiff) {
  const bool tiled = TIFFIsTiled(tiff) != 0;
  const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  const tmsize_t size = tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
  if (size <= 0 || size > kLargestPiece) return false;
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(size));
  for (std::uint32_t index = 0; index < pieces; ++index) {
    const tmsize_t read = tiled ? TIFFReadEncodedTile(tiff, index, piece.data(), size)
                                : TIFFReadEncodedStrip(tiff, index, piece.data(), size);
    if (read < 0) return false;
  }
  return true;
}

}  // namespace

std::optional<bool> libtiffReadsWhole(std::span<const std::uint8_t> bytes) {
  Memory memory{bytes};
  const std::unique_ptr<TIFFOpenOptions, OptionsRelease> options(TIFFOpenOptionsAlloc());
  if (!options) return false;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kLargestPiece);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), onError, &memory);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), onWarning, &memory);
  // "m": read through the procedures, never a mapping.
  const std::unique_ptr<TIFF, TiffClose> tiff(TIFFClientOpenExt(
      "picture", "rm", &memory, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc, unmapProc, options.get()));
  if (!tiff) return false;
  do {
    if (!piecesDecode(tiff.get())) return false;
  } while (TIFFReadDirectory(tiff.get()) != 0);
  return !memory.failed;
}

}  // namespace kestrio::pictures
