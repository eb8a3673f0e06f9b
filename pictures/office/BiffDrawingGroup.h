#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrio::pictures {

// The drawing group of an Excel workbook stream (BIFF8): the data of its
// MsoDrawingGroup record and of the MsoDrawingGroup and CONTINUE records
// that follow it, joined, as the pictures in it were before the workbook cut
// them into records of at most 8,224 bytes. Nothing when the stream is no
// workbook or holds no drawing group.
std::optional<std::vector<std::uint8_t>> joinedDrawingGroup(std::span<const std::uint8_t> workbook);

}  // namespace kestrio::pictures
