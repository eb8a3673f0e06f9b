#pragma once

#include <string>

namespace kestrio::testing {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Narrow UTF-8 text as the wide string a host would pass.
std::wstring wideFromUtf8(const std::string& text);

}  // namespace kestrio::testing
