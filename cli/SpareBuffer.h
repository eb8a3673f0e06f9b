#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace kestrio::cli {

// The pixel buffer of an image written, kept for the next image made on a
// helper: reused, its pages are neither faulted in nor cleared again, which
// costs about as much as unpacking the image. One is kept; the writer
// gives and a helper takes, each on its own thread.
class SpareBuffer {
 public:
  void give(std::vector<std::uint8_t> buffer) {
    const std::lock_guard lock(mutex_);
    spare_ = std::move(buffer);
  }
  std::vector<std::uint8_t> take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(spare_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::uint8_t> spare_;
};

}  // namespace kestrio::cli
