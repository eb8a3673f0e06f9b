#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kestrio {

// The longest entry: a line is read in pieces of at most this many bytes,
// its line feed included, and each piece is an entry of its own.
inline constexpr std::size_t kMaxEntryBytes = 999;

// The entries of an image list, one per line in file order, each a narrow
// path handed on unchanged. Blank lines are entries; nothing is trimmed; a
// carriage return right before a line feed is dropped, as a text-mode read
// on Windows drops it; a final line feed adds no entry. Nullopt when the
// file cannot be opened.
std::optional<std::vector<std::string>> readImageList(const wchar_t* listPath);

// The same from an open stream, read once to its end: standard input, or a
// pipe that cannot be read twice.
std::vector<std::string> readImageListFrom(std::FILE* list);

}  // namespace kestrio
