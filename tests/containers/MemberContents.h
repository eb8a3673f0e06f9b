#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "containers/ZipArchive.h"
#include "containers/ZipMemberReader.h"
#include "tests/containers/ZipBuilder.h"

namespace kestrio::testing {

struct MemberContents {
  Bytes bytes;
  containers::MemberFault outcome;
};

// A member read to its end in pieces of `piece` bytes.
inline MemberContents readMember(const containers::ZipArchive& archive, std::size_t index, std::size_t piece = 4096) {
  containers::ZipMemberReader reader(archive, index);
  MemberContents contents;
  Bytes buffer(piece);
  while (const std::size_t count = reader.read(buffer)) {
    contents.bytes.insert(contents.bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
  }
  contents.outcome = reader.outcome();
  return contents;
}

// Bytes that deflate a little, different for each seed.
inline Bytes sampleBytes(std::size_t size, std::uint32_t seed) {
  Bytes bytes(size);
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] = static_cast<std::uint8_t>((state >> 16) % 7 + 'a');
  }
  return bytes;
}

}  // namespace kestrio::testing
