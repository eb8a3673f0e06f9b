#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/FileHandles.h"

namespace kestrio::containers {

// Bytes that an archive reader reads at any position, in any order: a file,
// memory, or a part of another source (a member of an outer archive).
class RandomAccessSource {
 public:
  virtual ~RandomAccessSource() = default;

  virtual std::uint64_t size() const = 0;
  // Up to `destination.size()` bytes from `offset`; fewer only past the end
  // or when the system failed the read.
  virtual std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> destination) = 0;
};

// Bytes the caller holds for as long as the source reads them.
class MemorySource final : public RandomAccessSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> destination) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// An open file that can be positioned, closed with the source. Its size is
// taken once, when the source is made.
class FileSource final : public RandomAccessSource {
 public:
  explicit FileSource(platform::FileHandle file);
  // False when the file could not be positioned (a pipe): then it reads nothing.
  bool seekable() const { return seekable_; }
  std::uint64_t size() const override { return size_; }
  std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> destination) override;

 private:
  platform::FileHandle file_;
  std::uint64_t size_ = 0;
  bool seekable_ = false;
};

// `size` bytes of another source from `start`, which outlives this one.
class WindowSource final : public RandomAccessSource {
 public:
  WindowSource(RandomAccessSource& outer, std::uint64_t start, std::uint64_t size);
  std::uint64_t size() const override { return size_; }
  std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> destination) override;

 private:
  RandomAccessSource& outer_;
  std::uint64_t start_;
  std::uint64_t size_;
};

}  // namespace kestrio::containers
