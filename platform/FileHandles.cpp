#include "platform/FileHandles.h"

#include "platform/WideText.h"

namespace kestrio::platform {

FileHandle openByWidePath(const wchar_t* path, const char* mode) {
  if (path == nullptr) return nullptr;
  return openByNarrowPath(narrowFromWide(path).c_str(), mode);
}

FileHandle openByNarrowPath(const char* path, const char* mode) {
  if (path == nullptr) return nullptr;
  return FileHandle(std::fopen(path, mode));
}

bool closeChecked(FileHandle& file) {
  if (!file) return false;
  return std::fclose(file.release()) == 0;
}

}  // namespace kestrio::platform
