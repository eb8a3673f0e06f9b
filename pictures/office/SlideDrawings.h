#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrio::pictures {

// A picture of a .ppt's Pictures stream and the slides that show it.
struct BlipUse {
  std::uint64_t offset = 0;  // of its BLIP record in the Pictures stream
  std::uint64_t size = 0;    // of the record, its header included
  std::vector<std::string> slides;
};

// Which slides show which picture, from a .ppt's PowerPoint Document stream:
// the slides in the presentation's order (its slide list and the persist
// directory that places each slide), each slide's drawing's shapes and the
// BLIPs their properties name, and where the drawing group's BLIP store puts
// each BLIP in the Pictures stream. Empty where the stream says nothing of it.
std::vector<BlipUse> slideDrawings(std::span<const std::uint8_t> document);

}  // namespace kestrio::pictures
