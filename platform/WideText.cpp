#include "platform/WideText.h"

#include <cstdint>
#include <cwchar>

namespace kestrio::platform {
namespace {

void appendUtf8(std::string& out, std::uint32_t codePoint) {
  const bool isSurrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  if (isSurrogate || codePoint > 0x10FFFF) {
    out += '?';
  } else if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace

std::string narrowFromWide(const wchar_t* text) {
  std::string out;
  if (text == nullptr) return out;
  const std::size_t length = std::wcslen(text);
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    std::uint32_t unit = static_cast<std::uint32_t>(text[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      // UTF-16: join a high and a low surrogate; a lone one stays a surrogate.
      const bool high = unit >= 0xD800 && unit <= 0xDBFF;
      if (high && i + 1 < length) {
        const auto low = static_cast<std::uint32_t>(text[i + 1]);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    appendUtf8(out, unit);
  }
  return out;
}

}  // namespace kestrio::platform
