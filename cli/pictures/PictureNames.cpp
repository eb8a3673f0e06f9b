#include "cli/pictures/PictureNames.h"

namespace kestrio::pictures {

std::string pictureName(const std::string& prefix, std::size_t number, std::size_t count,
                        const std::string& extension) {
  const std::string digits = std::to_string(number);
  const std::size_t width = std::to_string(count).size();
  return prefix + std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits + "." + extension;
}

}  // namespace kestrio::pictures
