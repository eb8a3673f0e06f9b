#pragma once

#include <string>

namespace kestrio::testing {

// A shared library loaded at run time, the way a host loads it: dlopen on
// Linux, LoadLibraryW on Windows. It is unloaded when the object goes.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(const std::string& path);  // UTF-8
  ~LoadedLibrary();
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // Why the load failed.
  const std::string& error() const { return error_; }

  // The export of that plain name, as a pointer to a function of type
  // Function; null when there is none.
  template <typename Function>
  Function find(const char* name) const {
    return reinterpret_cast<Function>(address(name));
  }

 private:
  using AnyFunction = void (*)();
  AnyFunction address(const char* name) const;

  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace kestrio::testing
