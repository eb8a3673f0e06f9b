#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrio::testing {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text);
Bytes joined(std::initializer_list<Bytes> pieces);

// The first 20 bytes of a JFIF file: start of image, then an APP0 segment
// whose "JFIF" signature ends with its zero byte at index 10.
Bytes jfifHeader();

// The regular files directly in `folder`, by name (UTF-8).
std::map<std::string, Bytes> filesIn(const std::string& folder);

// What an extraction should leave: for the n-th picture start, the file
// `prefix`n.jpg holding the input from that start to its end.
std::map<std::string, Bytes> expectedPictures(const Bytes& input, const std::vector<std::size_t>& pictureStarts,
                                              const std::string& prefix);

}  // namespace kestrio::testing
