#include "platform/FileIdentity.h"

#if defined(_WIN32)
#  include <io.h>
#  include <windows.h>
#else
#  include <sys/stat.h>
#endif

#include "platform/WideText.h"

namespace kestrio::platform {

#if defined(_WIN32)

namespace {

std::optional<FileIdentity> identityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// Asks for attributes only and shares everything, so a file that another
// program holds open is still looked at; folders need the backup flag.
std::optional<FileIdentity> identityOfOpened(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::optional<FileIdentity> identity = identityOfHandle(handle);
  CloseHandle(handle);
  return identity;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

std::optional<FileIdentity> identityOfWidePath(const wchar_t* path) {
  if (path == nullptr) return std::nullopt;
  return identityOfOpened(
      CreateFileW(path, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::optional<FileIdentity> identityOfNarrowPath(const char* path) {
  if (path == nullptr) return std::nullopt;
  return identityOfOpened(
      CreateFileA(path, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::optional<FileIdentity> identityOfFileName(const FileName& name) { return identityOfWidePath(name.c_str()); }

std::optional<FileIdentity> identityOfStream(std::FILE* file) {
  const int descriptor = _fileno(file);
  if (descriptor < 0) return std::nullopt;
  return identityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)));
}

#else

namespace {

FileIdentity identityOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

std::optional<FileIdentity> identityOfNarrowPath(const char* path) {
  struct stat status;
  if (path == nullptr || stat(path, &status) != 0) return std::nullopt;
  return identityOf(status);
}

std::optional<FileIdentity> identityOfWidePath(const wchar_t* path) {
  if (path == nullptr) return std::nullopt;
  return identityOfNarrowPath(narrowFromWide(path).c_str());
}

std::optional<FileIdentity> identityOfFileName(const FileName& name) { return identityOfNarrowPath(name.c_str()); }

std::optional<FileIdentity> identityOfStream(std::FILE* file) {
  struct stat status;
  const int descriptor = fileno(file);
  if (descriptor < 0 || fstat(descriptor, &status) != 0) return std::nullopt;
  return identityOf(status);
}

#endif

}  // namespace kestrio::platform
