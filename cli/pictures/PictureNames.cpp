#include "cli/pictures/PictureNames.h"

#include <cstdio>

namespace kestrio::pictures {

std::string pictureName(const std::string& prefix, std::size_t number, std::size_t count,
                        const std::string& extension) {
  const std::string digits = std::to_string(number);
  const std::size_t width = std::to_string(count).size();
  return prefix + std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits + "." + extension;
}

std::string withControlBytesEscaped(const std::string& name) {
  std::string printable;
  for (const char character : name) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      printable += escaped;
    } else {
      printable += character;
    }
  }
  return printable;
}

}  // namespace kestrio::pictures
