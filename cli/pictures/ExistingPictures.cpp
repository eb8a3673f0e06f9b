#include "cli/pictures/ExistingPictures.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "cli/ToolArguments.h"
#include "pictures/types/PictureType.h"

namespace kestrio::pictures {
namespace {

using Native = std::filesystem::path::string_type;

// What follows PREFIX's own part in `name` when it is digits, "." and an
// extension of a written type, in ASCII; empty when not.
std::string pictureSuffix(const Native& name, const Native& start, bool allTypes) {
  if (name.size() <= start.size() || name.compare(0, start.size(), start) != 0) return {};
  std::string rest;
  for (std::size_t index = start.size(); index < name.size(); ++index) {
    if (name[index] < 0x20 || name[index] > 0x7E) return {};
    rest += static_cast<char>(name[index]);
  }
  const std::size_t digits = rest.find_first_not_of("0123456789");
  if (digits == 0 || digits == std::string::npos || rest[digits] != '.') return {};
  const std::string_view extension = std::string_view(rest).substr(digits + 1);
  if (!allTypes) return extension == extensionOf(PictureType::jpeg) ? rest : std::string();
  const bool written = std::any_of(std::begin(kPictureTypes), std::end(kPictureTypes),
                                   [&](PictureType type) { return extension == extensionOf(type); });
  return written ? rest : std::string();
}

}  // namespace

std::optional<std::string> existingPictureName(const std::string& prefix, bool allTypes) {
  const std::filesystem::path path(cli::fileNameFromArgument(prefix));
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  // A prefix that ends in a separator names its folder and no start.
  const Native start = path.has_filename() ? path.filename().native() : Native();
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  std::optional<std::string> first;
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::string suffix = pictureSuffix(entries->path().filename().native(), start, allTypes);
    if (!suffix.empty() && (!first || prefix + suffix < *first)) first = prefix + suffix;
  }
  return first;
}

}  // namespace kestrio::pictures
