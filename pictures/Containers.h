#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kestrio::pictures {

enum class ContainerKind { none, zip, compoundFile, pdf };

// As many first bytes as the kinds are told by: a PDF's header may stand
// after other bytes, and readers look for it in the first kilobyte.
inline constexpr std::size_t kContainerHead = 1024;

// What the first bytes say: a ZIP file (.pptx, .docx, .odp, ...), an OLE
// compound file (.ppt, .doc, .xls, ...) or a PDF file.
ContainerKind containerKind(std::span<const std::uint8_t> bytes);

std::string_view containerKindName(ContainerKind kind);

}  // namespace kestrio::pictures
