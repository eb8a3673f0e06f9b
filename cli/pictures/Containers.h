#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace kestrio::pictures {

enum class ContainerKind { none, zip, compoundFile };

// What the first bytes say: a ZIP file (.pptx, .docx, .odp, ...) or an OLE
// compound file (.ppt, .doc, .xls, ...).
ContainerKind containerKind(std::span<const std::uint8_t> bytes);

std::string_view containerKindName(ContainerKind kind);

// Told each stream of a container: its path inside the container and its
// bytes, ZIP members inflated, compound-file streams in their sector order.
using OnStream = std::function<void(const std::string& path, std::span<const std::uint8_t> bytes)>;

enum class ContainerRead {
  read,         // every stream was handed over
  damaged,      // the container could not be read through; some streams may have been handed over
  unsupported,  // this build reads no containers
};

ContainerRead readContainer(std::span<const std::uint8_t> bytes, ContainerKind kind, const OnStream& onStream);

}  // namespace kestrio::pictures
