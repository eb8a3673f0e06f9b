/*
 * Tells a container's kind from its first bytes alone, by signatures at the very start or a PDF
 * marker a little further in, and names each kind in words.
 */
#include <algorithm>
#include <array>
#include <cstring>

#include "pictures/Containers.h"

namespace kestrio::pictures {

ContainerKind containerKind(std::span<const std::uint8_t> bytes) {
  constexpr std::array<std::uint8_t, 8> compoundFile = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  // A local file header, or the end record of an empty archive.
  constexpr std::array<std::uint8_t, 4> zipMember = {'P', 'K', 3, 4};
  constexpr std::array<std::uint8_t, 4> zipEnd = {'P', 'K', 5, 6};
  const auto startsWith = [&](const auto& signature) {
    // The size test comes first, so memcmp never reads past a shorter input.
    return bytes.size() >= signature.size() && std::memcmp(bytes.data(), signature.data(), signature.size()) == 0;
  };
  // Signatures at the start go before the PDF search: a ZIP file whose first member holds "%PDF-"
  // stays a ZIP file.
  if (startsWith(compoundFile)) return ContainerKind::compoundFile;
  if (startsWith(zipMember) || startsWith(zipEnd)) return ContainerKind::zip;
  // In 5000 bytes the view ends at 1024, so the five-byte marker can begin at 1019 at the latest.
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min(bytes.size(), kContainerHead));
  if (head.find("%PDF-") != std::string_view::npos) return ContainerKind::pdf;
  return ContainerKind::none;
}

std::string_view containerKindName(ContainerKind kind) {
  switch (kind) {
    case ContainerKind::zip: return "ZIP file";
    case ContainerKind::compoundFile: return "compound file";
    case ContainerKind::pdf: return "PDF file";
    case ContainerKind::none: break;
  }
  return "file";
}

}  // namespace kestrio::pictures
