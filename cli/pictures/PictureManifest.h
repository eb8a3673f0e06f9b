#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrio::pictures {

// One picture as the manifest describes it.
struct ManifestEntry {
  std::string file;  // the written (or, with --list, the would-be) name
  std::string type;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t bytes = 0;
  std::string sha256;
  std::optional<std::string> source;  // the member or stream; none for the input itself
  std::uint64_t offset = 0;
  std::vector<std::string> slides;  // the slide (or a PDF's page) numbers, or "document", where the container says
  bool pages = false;               // slides are a PDF's pages
  std::optional<std::string> repeatOf;
  bool thumbnail = false;
  bool complete = true;
};

// False in a build without nlohmann-json: --json is then refused.
bool manifestBuilt();

// The entries as one JSON array, one object per picture, its fields in the
// order above, with a line end.
std::string manifestText(const std::vector<ManifestEntry>& entries);

}  // namespace kestrio::pictures
