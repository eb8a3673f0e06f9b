#include "pictures/types/SvgCheck.h"

#include <string_view>

namespace kestrio::pictures {
namespace {

constexpr std::string_view kBlank = " \t\r\n";

// Past the XML declaration, comments and a document type before the root.
std::size_t rootStart(std::string_view text) {
  std::size_t position = 0;
  for (;;) {
    position = text.find_first_not_of(kBlank, position);
    if (position == std::string_view::npos) return position;
    const std::string_view rest = text.substr(position);
    if (rest.starts_with("<?") || rest.starts_with("<!")) {
      const std::size_t close = text.find(rest.starts_with("<!--") ? "-->" : ">", position);
      if (close == std::string_view::npos) return close;
      position = close + 1;
      continue;
    }
    return position;
  }
}

}  // namespace

std::optional<FoundPicture> checkSvg(std::span<const std::uint8_t> bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::size_t root = rootStart(text);
  if (root == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text.substr(root);
  if (!rest.starts_with("<svg") || rest.size() < 5 || kBlank.find(rest[4]) == std::string_view::npos) {
    if (!rest.starts_with("<svg>")) return std::nullopt;
  }
  const std::size_t last = text.find_last_not_of(kBlank);
  const bool complete = text.substr(0, last + 1).ends_with("</svg>");
  return FoundPicture{PictureType::svg, 0, bytes.size(), complete, 0, 0, {}, {}};
}

}  // namespace kestrio::pictures
