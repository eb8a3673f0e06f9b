#pragma once

#include <span>

#include "pictures/types/PictureType.h"

namespace kestrio::pictures {

// The 512 bytes of nothing that open a PICT file and that Office leaves out.
inline constexpr std::size_t kPictFileHeader = 512;

// A QuickDraw picture as Office stores it, without its file header: complete
// when its header checks out, its size field (the low 16 bits of its size),
// a frame that is not empty and the version opcode of version 1 (0x11 0x01)
// or 2 (0x0011 0x02FF); its size is the frame's. Its problem says which
// field does not.
FoundPicture checkPict(std::span<const std::uint8_t> picture);

}  // namespace kestrio::pictures
