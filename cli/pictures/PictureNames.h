#pragma once

#include <cstddef>
#include <string>

namespace kestrio::pictures {

// PREFIX, the number zero-padded as wide as `count` needs, "." and the
// extension: names that sort in the order the pictures were found.
std::string pictureName(const std::string& prefix, std::size_t number, std::size_t count, const std::string& extension);

// A stream's name as it can stand in one line: control characters, which
// compound files put in front of some names, become \xNN.
std::string withControlBytesEscaped(const std::string& name);

}  // namespace kestrio::pictures
