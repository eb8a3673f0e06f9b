#pragma once

#include <cstddef>
#include <string>

namespace kestrio::pictures {

// PREFIX, the number zero-padded as wide as `count` needs, "." and the
// extension: names that sort in the order the pictures were found.
std::string pictureName(const std::string& prefix, std::size_t number, std::size_t count, const std::string& extension);

}  // namespace kestrio::pictures
