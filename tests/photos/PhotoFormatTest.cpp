#include <gtest/gtest.h>

#include <string_view>

#include "photos/PhotoReader.h"

// Photos are told apart by their first bytes, never their names.
namespace kestrio::photos {
namespace {

PhotoFormat formatOf(std::string_view start) {
  return photoFormatOf({reinterpret_cast<const std::uint8_t*>(start.data()), start.size()});
}

TEST(PhotoFormat, IsToldByTheFirstBytes) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view start;
    PhotoFormat format;
  } cases[] = {
      {"\xFF\xD8\xFF\xE0\0\x10JFIF"sv, PhotoFormat::jpeg},
      {"\xFF\xD8\xFF\xE1\0\x10"sv, PhotoFormat::jpeg},
      {"\xFF\xD8\0\0"sv, PhotoFormat::none},  // a start of image without a marker after it
      {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"sv, PhotoFormat::png},
      {"\x89PNG\r\n"sv, PhotoFormat::none},
      {"RIFF\x24\0\0\0WEBPVP8 "sv, PhotoFormat::webp},
      {"RIFF\x24\0\0\0WAVEfmt "sv, PhotoFormat::none},
      {"\0\0\0\x18"
       "ftypheic\0\0\0\0"sv,
       PhotoFormat::heif},
      {"\0\0\0\x18"
       "ftypmif1\0\0\0\0"sv,
       PhotoFormat::heif},
      {"\0\0\0\x1C"
       "ftypavif\0\0\0\0"sv,
       PhotoFormat::heif},
      {"\0\0\0\x18"
       "ftypmp42\0\0\0\0"sv,
       PhotoFormat::none},  // a video
      {"II*\0\x08\0\0\0"sv, PhotoFormat::tiff},
      {"MM\0*\0\0\0\x08"sv, PhotoFormat::tiff},
      {"II+\0\x08\0\0\0"sv, PhotoFormat::tiff},
      {"GIF89a\x01\0\x01\0"sv, PhotoFormat::gif},
      {"GIF87a\x01\0\x01\0"sv, PhotoFormat::gif},
      {"GIF88a\x01\0\x01\0"sv, PhotoFormat::none},
      {"BM\x36\0\0\0"sv, PhotoFormat::none},  // the BMP reader's
      {""sv, PhotoFormat::none},
  };
  for (const auto& [start, format] : cases) {
    EXPECT_EQ(formatOf(start), format) << testing::PrintToString(std::string(start));
  }
}

}  // namespace
}  // namespace kestrio::photos
