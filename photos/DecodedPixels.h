#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "photos/Photo.h"

namespace kestrio::photos {

// Pixels as a decoder leaves them: red, green, blue and, with four
// channels, alpha; the stored image's top row first, not yet turned upright
// nor converted from its embedded colour profile.
struct DecodedPixels {
  std::int32_t width = 0;
  std::int32_t height = 0;
  int channels = 3;
  bool premultiplied = false;  // colour already multiplied by alpha
  std::size_t stride = 0;      // bytes from one row to the next
  std::uint8_t* rows = nullptr;
  std::shared_ptr<void> owner;  // whatever holds `rows`
  std::vector<std::uint8_t> iccProfile;
  int orientation = 1;  // Exif's 1 to 8; 1 stands as stored
  // Set instead of `rows` when the decoder wrote the frame layout itself (a
  // JPEG standing upright): nothing is left to turn or lay over.
  std::optional<PhotoImage> framed;

  std::uint8_t* row(std::int32_t index) const { return rows + static_cast<std::size_t>(index) * stride; }
};

// A photo that cannot be read. Thrown inside this room only, never through
// a decoding library, and caught at its front door.
struct Unreadable {
  std::string reason;
};
[[noreturn]] inline void refuse(std::string reason) { throw Unreadable{std::move(reason)}; }

}  // namespace kestrio::photos
