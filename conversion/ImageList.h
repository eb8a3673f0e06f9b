#pragma once

#include <cstdint>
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
// file cannot be opened or a read of it fails, errno then telling why: a
// list cut short by an error would name the wrong images. `splitLines`, when given, gets the numbers
// (from 1) of the lines that gave more than one entry, such as a line of
// exactly 999 bytes, whose line feed makes a blank entry of its own.
std::optional<std::vector<std::string>> readImageList(const wchar_t* listPath,
                                                      std::vector<std::uint64_t>* splitLines = nullptr);

// The same from an open stream, read once to its end: standard input, or a
// pipe that cannot be read twice.
std::optional<std::vector<std::string>> readImageListFrom(std::FILE* list,
                                                          std::vector<std::uint64_t>* splitLines = nullptr);

}  // namespace kestrio
