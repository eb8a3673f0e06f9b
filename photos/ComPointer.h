#pragma once

#include <unknwn.h>

#include <utility>

namespace kestrio::photos {

// Holds one reference to a COM interface and releases it on every path.
template <typename Interface>
class ComPointer {
 public:
  ComPointer() = default;
  // Takes a further reference to `held`, of this or a derived interface.
  template <typename Derived>
  explicit ComPointer(Derived* held) : held_(held) {
    if (held_ != nullptr) held_->AddRef();
  }
  ComPointer(const ComPointer&) = delete;
  ComPointer& operator=(const ComPointer&) = delete;
  ComPointer(ComPointer&& other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
  ComPointer& operator=(ComPointer&& other) noexcept {
    std::swap(held_, other.held_);
    return *this;
  }
  ~ComPointer() { reset(); }

  void reset() {
    if (held_ != nullptr) std::exchange(held_, nullptr)->Release();
  }
  // Where a call that hands out a reference puts it; what was held is let go first.
  Interface** put() {
    reset();
    return &held_;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }
  Interface* get() const { return held_; }
  Interface* operator->() const { return held_; }
  explicit operator bool() const { return held_ != nullptr; }

 private:
  Interface* held_ = nullptr;
};

}  // namespace kestrio::photos
