#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "pictures/JpegWalker.h"

namespace kestrio::pictures {

// The next bytes of an input into `destination`: how many, 0 at its end.
using ReadNext = std::function<std::size_t(std::span<std::uint8_t> destination)>;

// Told each picture found, its offset in the input, with its bytes, which
// last for the call only.
using OnJpeg = std::function<void(const FoundJpeg& place, std::span<const std::uint8_t> bytes)>;

// Every JPEG picture of an input read front to back in pieces: the bytes
// between pictures are scanned once for a marker's prefix (memchr) and
// only starts are walked. It holds a piece of a few MiB and the picture
// being walked, whatever the input's size. `first` are bytes already taken
// from the input, which come before what `read` gives.
// `piece` is how much is read at a time; tests make it small.
inline constexpr std::size_t kRawSearchPiece = std::size_t{4} << 20;
void searchRawBytes(std::span<const std::uint8_t> first, const ReadNext& read, const OnJpeg& onJpeg,
                    std::size_t piece = kRawSearchPiece);

}  // namespace kestrio::pictures
