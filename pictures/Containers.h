#pragma once

#include <cstdint>
#include <functional>
#include <optional>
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

// Hands every stream of the container to `onStream`. Gives nothing when every
// stream was handed over, or else why not, as words that follow "is a ZIP
// file": then some streams may have been handed over.
std::optional<std::string> readContainer(std::span<const std::uint8_t> bytes, ContainerKind kind,
                                         const OnStream& onStream);

}  // namespace kestrio::pictures
