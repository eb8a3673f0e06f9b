#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/FileName.h"

namespace kestrio::platform {

// What tells one file from another whatever name reaches it (a link, another
// spelling): device and inode on Linux, volume serial number and file index
// on Windows.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Nullopt when there is no such file (or it cannot be looked at).
std::optional<FileIdentity> identityOfWidePath(const wchar_t* path);
std::optional<FileIdentity> identityOfNarrowPath(const char* path);
std::optional<FileIdentity> identityOfFileName(const FileName& name);
// Of an open stream; nullopt for a stream without a file behind it.
std::optional<FileIdentity> identityOfStream(std::FILE* file);

}  // namespace kestrio::platform
