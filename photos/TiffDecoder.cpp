// TIFF through libtiff: the first page, in every photometric libtiff's RGBA
// interface reads.
#include <tiffio.h>

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "photos/PhotoDecoders.h"
#include "photos/PhotoSizes.h"

namespace kestrio::photos {
namespace {

static_assert(std::endian::native == std::endian::little, "libtiff's RGBA words are read as bytes R, G, B, A");

// The file as libtiff reads it: memory, mapped as a file would be.
struct MemoryFile {
  std::span<const std::uint8_t> bytes;
  std::uint64_t position = 0;
  char error[256] = "";  // libtiff's first complaint, kept without allocating in its callback
};

MemoryFile& fileOf(thandle_t handle) { return *static_cast<MemoryFile*>(handle); }

tmsize_t readFile(thandle_t handle, void* into, tmsize_t count) {
  MemoryFile& file = fileOf(handle);
  if (count <= 0 || file.position >= file.bytes.size()) return 0;
  const std::uint64_t left = file.bytes.size() - file.position;
  const std::uint64_t taken = static_cast<std::uint64_t>(count) < left ? static_cast<std::uint64_t>(count) : left;
  std::memcpy(into, file.bytes.data() + file.position, taken);
  file.position += taken;
  return static_cast<tmsize_t>(taken);
}

tmsize_t writeNothing(thandle_t, void*, tmsize_t) { return 0; }

toff_t seekFile(thandle_t handle, toff_t offset, int whence) {
  MemoryFile& file = fileOf(handle);
  const std::uint64_t base = whence == SEEK_CUR ? file.position : whence == SEEK_END ? file.bytes.size() : 0;
  // toff_t is unsigned: a step back arrives wrapped, and wraps back here.
  file.position = base + offset;
  return file.position;
}

int closeNothing(thandle_t) { return 0; }
toff_t sizeOfFile(thandle_t handle) { return fileOf(handle).bytes.size(); }

int mapFile(thandle_t handle, void** base, toff_t* size) {
  MemoryFile& file = fileOf(handle);
  *base = const_cast<std::uint8_t*>(file.bytes.data());
  *size = file.bytes.size();
  return 1;
}
void unmapNothing(thandle_t, void*, toff_t) {}

int keepFirstError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
  auto* file = static_cast<MemoryFile*>(user);
  if (file->error[0] == '\0') std::vsnprintf(file->error, sizeof file->error, format, arguments);
  return 1;  // handled: nothing goes to standard error
}
int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
struct TiffClose {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

[[noreturn]] void refuseWith(const MemoryFile& file, const char* otherwise) {
  refuse(file.error[0] != '\0' ? file.error : otherwise);
}

}  // namespace

DecodedPixels decodeTiff(std::span<const std::uint8_t> bytes, const PhotoRequest& request) {
  MemoryFile file;
  file.bytes = bytes;
  const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) refuse("the decoder cannot be set up");
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepFirstError, &file);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreWarning, nullptr);
  const std::unique_ptr<TIFF, TiffClose> tiff(TIFFClientOpenExt("photo", "rm", &file, readFile, writeNothing, seekFile,
                                                                closeNothing, sizeOfFile, mapFile, unmapNothing,
                                                                options.get()));
  if (!tiff) refuseWith(file, "its header cannot be read");
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height)) {
    refuseWith(file, "it declares no size");
  }
  checkDeclaredSize(width, height, request);
  char problem[1024] = "";
  if (!TIFFRGBAImageOK(tiff.get(), problem)) refuse(problem);

  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
  DecodedPixels pixels = allocatePixels(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 4);
  pixels.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
  // Asked for in the file's own orientation, libtiff leaves the rows as
  // stored; they are turned upright with every other format's.
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, reinterpret_cast<std::uint32_t*>(pixels.rows),
                                 pixels.orientation, 1)) {
    refuseWith(file, "its image data cannot be read");
  }
  // libtiff's RGBA is always premultiplied, whatever the file's alpha.
  pixels.premultiplied = true;
  std::uint32_t profileSize = 0;
  const void* profile = nullptr;
  if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile != nullptr) {
    const auto* data = static_cast<const std::uint8_t*>(profile);
    pixels.iccProfile.assign(data, data + profileSize);
  }
  return pixels;
}

}  // namespace kestrio::photos
