#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "bitmap/BmpFault.h"
#include "platform/FileHandles.h"

namespace kestrio {

// Where a BMP reader's bytes come from, in order and never twice: an open
// stream, memory, or a file opened by its path.
class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Up to `count` bytes; fewer only at the end or when a read failed.
  virtual std::size_t read(void* destination, std::size_t count) = 0;
  // Set when the system failed the open or a read: then the bytes are not
  // the file's.
  virtual BmpFault fault() const { return BmpFault::none; }
  // False for a file that could not be opened, with the open's errno.
  virtual bool opened() const { return true; }
  virtual int openError() const { return 0; }
};

// Bytes that the caller holds, for as long as the source reads them.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t read(void* destination, std::size_t count) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// An open stream, read from where it stands; it stays open.
class StreamSource final : public ByteSource {
 public:
  explicit StreamSource(std::FILE* stream) : stream_(stream) {}
  std::size_t read(void* destination, std::size_t count) override;
  BmpFault fault() const override { return fault_; }

 private:
  std::FILE* stream_;
  BmpFault fault_ = BmpFault::none;
};

// A file opened by its narrow path or by the name the system takes without
// loss, closed with the source.
class BmpFile final : public ByteSource {
 public:
  explicit BmpFile(const char* path);
  explicit BmpFile(const platform::FileName& name);
  std::size_t read(void* destination, std::size_t count) override;
  BmpFault fault() const override;
  bool opened() const override { return file_ != nullptr; }
  int openError() const override { return openError_; }

 private:
  explicit BmpFile(platform::FileHandle file);
  std::vector<char> buffer_;  // outlives the file that reads into it
  platform::FileHandle file_;
  std::optional<StreamSource> stream_;
  int openError_ = 0;
};

std::unique_ptr<ByteSource> openBmpFile(const char* path);
std::unique_ptr<ByteSource> openBmpFile(const platform::FileName& name);

}  // namespace kestrio
