#include "bitmap/ByteSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/StreamIo.h"

namespace kestrio {
namespace {

// Rows are read a few kilobytes at a time: a larger buffer saves a system
// call for nearly every row.
constexpr std::size_t kReadBufferBytes = std::size_t{1} << 18;

}  // namespace

std::size_t MemorySource::read(void* destination, std::size_t count) {
  const std::size_t taken = std::min(count, bytes_.size());
  if (taken > 0) std::memcpy(destination, bytes_.data(), taken);
  bytes_ = bytes_.subspan(taken);
  return taken;
}

std::size_t StreamSource::read(void* destination, std::size_t count) {
  const std::size_t got = platform::readBytes(stream_, destination, count);
  if (got < count && std::ferror(stream_)) fault_ = faultOfError(errno);
  return got;
}

BmpFile::BmpFile(const char* path) : BmpFile(platform::openByNarrowPath(path, "rb")) {}

BmpFile::BmpFile(const platform::FileName& name) : BmpFile(platform::openByFileName(name, "rb")) {}

BmpFile::BmpFile(platform::FileHandle file) : file_(std::move(file)) {
  if (!file_) {
    openError_ = errno;
    return;
  }
  buffer_.resize(kReadBufferBytes);
  std::setvbuf(file_.get(), buffer_.data(), _IOFBF, buffer_.size());
  stream_.emplace(file_.get());
}

std::size_t BmpFile::read(void* destination, std::size_t count) {
  return stream_ ? stream_->read(destination, count) : 0;
}

BmpFault BmpFile::fault() const { return stream_ ? stream_->fault() : faultOfError(openError_); }

std::unique_ptr<ByteSource> openBmpFile(const char* path) { return std::make_unique<BmpFile>(path); }

std::unique_ptr<ByteSource> openBmpFile(const platform::FileName& name) { return std::make_unique<BmpFile>(name); }

}  // namespace kestrio
