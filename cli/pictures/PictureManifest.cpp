#include "cli/pictures/PictureManifest.h"

#include <nlohmann/json.hpp>

namespace kestrio::pictures {
namespace {

nlohmann::ordered_json slidesOf(const std::vector<std::string>& slides) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const std::string& slide : slides) {
    // Numbers stay numbers; "document" says where a text document uses it.
    if (!slide.empty() && slide.find_first_not_of("0123456789") == std::string::npos) {
      list.push_back(std::stoull(slide));
    } else {
      list.push_back(slide);
    }
  }
  return list;
}

nlohmann::ordered_json orNull(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nullptr;
}

}  // namespace

bool manifestBuilt() { return true; }

std::string manifestText(const std::vector<ManifestEntry>& entries) {
  nlohmann::ordered_json manifest = nlohmann::ordered_json::array();
  for (const ManifestEntry& entry : entries) {
    manifest.push_back({{"file", entry.file},
                        {"type", entry.type},
                        {"width", entry.width},
                        {"height", entry.height},
                        {"bytes", entry.bytes},
                        {"sha256", entry.sha256},
                        {"source", orNull(entry.source)},
                        {"offset", entry.offset},
                        {"slides", slidesOf(entry.slides)},
                        {"repeat_of", orNull(entry.repeatOf)},
                        {"thumbnail", entry.thumbnail},
                        {"complete", entry.complete}});
  }
  // Names come from the input: bytes that are no UTF-8 are replaced, not refused.
  return manifest.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace kestrio::pictures
