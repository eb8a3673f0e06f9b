#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrio::pictures {

// The kinds of picture a document holds, each written with its own extension.
enum class PictureType { jpeg, png, gif, tiff, bmp, emf, wmf, svg, jp2, pict };
inline constexpr PictureType kPictureTypes[] = {
    PictureType::jpeg, PictureType::png, PictureType::gif, PictureType::tiff, PictureType::bmp,
    PictureType::emf,  PictureType::wmf, PictureType::svg, PictureType::jp2,  PictureType::pict};

// "jpg", "png", ...: the extension of the written file, without its dot.
std::string_view extensionOf(PictureType type);

// "JPEG", "PNG", ...: the type as the manifest names it.
std::string_view nameOf(PictureType type);

// One picture found in a run of bytes.
struct FoundPicture {
  PictureType type = PictureType::jpeg;
  std::size_t offset = 0;   // of its first byte in the run
  std::size_t length = 0;   // the bytes it takes in the run, to its end or to where the run ends
  bool complete = true;     // false: its structure does not check out to its end
  std::uint32_t width = 0;  // 0 where the type does not say
  std::uint32_t height = 0;
  // The file to write where it is not the run's bytes themselves: a metafile
  // inflated, a DIB given its file header, a BLIP's picture without its record.
  std::vector<std::uint8_t> made;
  std::string problem;  // why it is incomplete, where more than "cut short" is known
};

// The bytes a found picture is written with.
std::span<const std::uint8_t> fileBytes(const FoundPicture& found, std::span<const std::uint8_t> run);

}  // namespace kestrio::pictures
