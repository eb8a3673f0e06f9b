#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrio::testing {

using Bytes = std::vector<std::uint8_t>;

struct ZipMember {
  std::string name;
  Bytes bytes;
  bool deflated = false;
  std::uint32_t statedSize = 0;  // the size the central directory gives; 0 for the true one
};

// A ZIP archive of the members in their order, stored or deflated.
Bytes zipArchive(const std::vector<ZipMember>& members);

}  // namespace kestrio::testing
