#include "platform/FileName.h"

#include "platform/WideText.h"

namespace kestrio::platform {

FileName fileNameFromWide(const wchar_t* text) {
#if defined(_WIN32)
  return text != nullptr ? FileName(text) : FileName();
#else
  return narrowFromWide(text);
#endif
}

void appendAscii(FileName& name, std::string_view ascii) { name.append(ascii.begin(), ascii.end()); }

}  // namespace kestrio::platform
