#include "platform/WideText.h"

#include <cstdint>

#if defined(_WIN32)
#  include <windows.h>
#endif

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

void appendWide(std::wstring& out, std::uint32_t codePoint) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (codePoint >= 0x10000) {
      codePoint -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (codePoint >> 10));
      out += static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF));
      return;
    }
  }
  out += static_cast<wchar_t>(codePoint);
}

// Length and value of the UTF-8 sequence at the start of `text`; 0 when none
// starts there (overlong forms and surrogates included).
std::size_t decodeUtf8(std::string_view text, std::uint32_t& codePoint) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length;
  std::uint32_t minimum;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if (lead >= 0xC2 && lead < 0xE0) {
    length = 2, minimum = 0x80, codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3, minimum = 0x800, codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    length = 4, minimum = 0x10000, codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  const bool isSurrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  if (codePoint < minimum || codePoint > 0x10FFFF || isSurrogate) return 0;
  return length;
}

}  // namespace

std::wstring wideFromUtf8(std::string_view text) {
  std::wstring out;
  while (!text.empty()) {
    std::uint32_t codePoint = 0;
    std::size_t length = decodeUtf8(text, codePoint);
    if (length == 0) {
      codePoint = 0xFFFD;
      length = 1;
    }
    appendWide(out, codePoint);
    text.remove_prefix(length);
  }
  return out;
}

std::string utf8FromWide(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t unit = static_cast<std::uint32_t>(text[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      // UTF-16: join a high and a low surrogate; a lone one stays a surrogate.
      const bool high = unit >= 0xD800 && unit <= 0xDBFF;
      if (high && i + 1 < text.size()) {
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

#if defined(_WIN32)
std::string narrowFromWide(const wchar_t* text) {
  std::string out;
  if (text == nullptr || *text == L'\0') return out;
  // Without WC_NO_BEST_FIT_CHARS a character outside the code page would
  // become a look-alike ('a' for U+0101), which names another file. UTF-8,
  // which Windows may be set to use as its ANSI code page, refuses the flag
  // and has no characters to miss.
  const DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int size = WideCharToMultiByte(CP_ACP, flags, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return out;
  out.resize(static_cast<std::size_t>(size));
  WideCharToMultiByte(CP_ACP, flags, text, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();  // the terminating zero
  return out;
}
#else
std::string narrowFromWide(const wchar_t* text) {
  if (text == nullptr) return {};
  return utf8FromWide(text);
}
#endif

}  // namespace kestrio::platform
