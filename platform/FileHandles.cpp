#include "platform/FileHandles.h"

#include <cerrno>
#include <string>

#include "platform/WideText.h"

namespace kestrio::platform {
namespace {

template <typename Open>
FileHandle openRetrying(const char* mode, Open open) {
  std::FILE* file;
  do {
    errno = 0;
    file = open();
  } while (file == nullptr && errno == EINTR);
  if (file != nullptr && mode[0] != 'r') std::setvbuf(file, nullptr, _IONBF, 0);
  return FileHandle(file);
}

}  // namespace

FileHandle openByWidePath(const wchar_t* path, const char* mode) {
  if (path == nullptr) return nullptr;
#if defined(_WIN32)
  const std::string narrowMode(mode);
  const std::wstring wideMode(narrowMode.begin(), narrowMode.end());
  return openRetrying(mode, [&] { return _wfopen(path, wideMode.c_str()); });
#else
  return openByNarrowPath(narrowFromWide(path).c_str(), mode);
#endif
}

FileHandle openByNarrowPath(const char* path, const char* mode) {
  if (path == nullptr) return nullptr;
  return openRetrying(mode, [&] { return std::fopen(path, mode); });
}

FileHandle openByFileName(const FileName& name, const char* mode) {
#if defined(_WIN32)
  return openByWidePath(name.c_str(), mode);
#else
  return openByNarrowPath(name.c_str(), mode);
#endif
}

bool closeChecked(FileHandle& file) {
  if (!file) return false;
  errno = 0;
  return std::fclose(file.release()) == 0 || errno == EINTR;
}

}  // namespace kestrio::platform
