#pragma once

#include <string>

#include "tests/support/Utf8Paths.h"

namespace kestrio::testing {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away. Its paths are UTF-8.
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

}  // namespace kestrio::testing
