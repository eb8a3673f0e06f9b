#include "tests/support/LoadedLibrary.h"

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

#include "tests/support/Utf8Paths.h"

namespace kestrio::testing {

#if defined(_WIN32)

LoadedLibrary::LoadedLibrary(const std::string& path) {
  handle_ = LoadLibraryW(wideFromUtf8(path).c_str());
  if (handle_ == nullptr) error_ = "LoadLibraryW failed with error " + std::to_string(GetLastError());
}

LoadedLibrary::~LoadedLibrary() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

LoadedLibrary::AnyFunction LoadedLibrary::address(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<AnyFunction>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

#else

LoadedLibrary::LoadedLibrary(const std::string& path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) error_ = dlerror();
}

LoadedLibrary::~LoadedLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

LoadedLibrary::AnyFunction LoadedLibrary::address(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<AnyFunction>(dlsym(handle_, name));
}

#endif

}  // namespace kestrio::testing
