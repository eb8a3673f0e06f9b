#include "libtiff/MemoryTiff.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kestrio::libtiff {
namespace {

tmsize_t writeNothing(thandle_t, void*, tmsize_t) { return 0; }
int closeNothing(thandle_t) { return 0; }
int mapNothing(thandle_t, void**, toff_t*) { return 0; }
void unmapNothing(thandle_t, void*, toff_t) {}
int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

}  // namespace

MemoryTiff::MemoryTiff(std::span<const std::uint8_t> bytes, const char* name, tmsize_t largestAllocation)
    : bytes_(bytes) {
  const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) {
    failed_ = true;
    std::snprintf(error_, sizeof error_, "the decoder cannot be set up");
    return;
  }
  if (largestAllocation > 0) TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), largestAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepError, this);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreWarning, nullptr);
  // "m": read through the callbacks, never a mapping.
  tiff_ = TIFFClientOpenExt(name, "rm", this, read, writeNothing, seek, closeNothing, size, mapNothing, unmapNothing,
                            options.get());
}

MemoryTiff::~MemoryTiff() {
  if (tiff_ != nullptr) TIFFClose(tiff_);
}

tmsize_t MemoryTiff::read(thandle_t handle, void* into, tmsize_t count) {
  auto& file = *static_cast<MemoryTiff*>(handle);
  if (count <= 0 || file.position_ >= file.bytes_.size()) return 0;
  const std::uint64_t taken =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(count), file.bytes_.size() - file.position_);
  std::memcpy(into, file.bytes_.data() + file.position_, static_cast<std::size_t>(taken));
  file.position_ += taken;
  return static_cast<tmsize_t>(taken);
}

toff_t MemoryTiff::seek(thandle_t handle, toff_t offset, int whence) {
  auto& file = *static_cast<MemoryTiff*>(handle);
  const std::uint64_t base = whence == SEEK_CUR ? file.position_ : whence == SEEK_END ? file.bytes_.size() : 0;
  // toff_t is unsigned: a step back arrives wrapped, and wraps back here.
  file.position_ = base + offset;
  return file.position_;
}

toff_t MemoryTiff::size(thandle_t handle) { return static_cast<MemoryTiff*>(handle)->bytes_.size(); }

int MemoryTiff::keepError(TIFF*, void* handle, const char*, const char* format, va_list arguments) {
  auto& file = *static_cast<MemoryTiff*>(handle);
  if (file.error_[0] == '\0') std::vsnprintf(file.error_, sizeof file.error_, format, arguments);
  file.failed_ = true;
  return 1;  // handled: nothing goes to standard error
}

}  // namespace kestrio::libtiff
