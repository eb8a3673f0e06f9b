#include "platform/FileHandles.h"

#include <string>

#include "platform/WideText.h"

namespace kestrio::platform {

FileHandle openByWidePath(const wchar_t* path, const char* mode) {
  if (path == nullptr) return nullptr;
#if defined(_WIN32)
  const std::string narrowMode(mode);
  return FileHandle(_wfopen(path, std::wstring(narrowMode.begin(), narrowMode.end()).c_str()));
#else
  return openByNarrowPath(narrowFromWide(path).c_str(), mode);
#endif
}

FileHandle openByNarrowPath(const char* path, const char* mode) {
  if (path == nullptr) return nullptr;
  return FileHandle(std::fopen(path, mode));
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
  return std::fclose(file.release()) == 0;
}

}  // namespace kestrio::platform
