#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kestrio::pictures {

enum class ContainerKind { none, zip, compoundFile };

// What the first bytes say: a ZIP file (.pptx, .docx, .odp, ...) or an OLE
// compound file (.ppt, .doc, .xls, ...).
ContainerKind containerKind(std::span<const std::uint8_t> bytes);

std::string_view containerKindName(ContainerKind kind);

}  // namespace kestrio::pictures
