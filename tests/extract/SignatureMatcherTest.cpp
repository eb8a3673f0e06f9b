#include "extract/SignatureMatcher.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "tests/support/ExtractTestSupport.h"

namespace kestrio {
namespace {

using testing::Bytes;
using namespace std::string_view_literals;

struct MatchCase {
  const char* label;
  std::string_view stream;
  std::vector<std::size_t> zeroBytes;  // where each signature found ends
};

const MatchCase kMatchCases[] = {
    {"alone", "JFIF\0"sv, {4}},
    {"after the segment length", "\xFF\xE0\x00\x10JFIF\0"sv, {8}},
    {"back to back", "JFIF\0JFIF\0"sv, {4, 9}},
    {"second J breaks the match", "JJFIF\0"sv, {}},
    {"JF then JFIF", "JFJFIF\0"sv, {}},
    {"JFIF then JFIF", "JFIFJFIF\0"sv, {}},
    {"a broken match, then a whole one", "JFI\0JFIF\0"sv, {8}},
    {"lower case", "jfif\0"sv, {}},
    {"fifth byte not zero", "JFIF\x01JFIF "sv, {}},
    {"cut short", "JFIF"sv, {}},
};

// Feeds the stream in pieces of `pieceSize` bytes, the first piece
// `firstPiece` bytes long, and gives the absolute index of every zero byte
// found.
std::vector<std::size_t> findAll(const Bytes& stream, std::size_t firstPiece, std::size_t pieceSize) {
  SignatureMatcher matcher;
  std::vector<std::size_t> found;
  for (std::size_t start = 0, length = firstPiece; start < stream.size(); length = pieceSize) {
    length = std::min(length, stream.size() - start);
    const std::span<const std::uint8_t> piece(stream.data() + start, length);
    for (std::size_t index = 0; const auto end = matcher.findSignatureEnd(piece.subspan(index));) {
      found.push_back(start + index + *end);
      index += *end + 1;
    }
    start += length;
  }
  return found;
}

// The matcher's state carries across pieces, so how the bytes are cut up
// never changes what is found.
TEST(SignatureMatcherTest, FindsTheSameSignaturesHoweverTheBytesArePieced) {
  for (const MatchCase& matchCase : kMatchCases) {
    const Bytes stream = testing::bytesOf(matchCase.stream);
    for (std::size_t first = 0; first <= stream.size(); ++first) {
      for (std::size_t size = 1; size <= stream.size(); ++size) {
        EXPECT_EQ(findAll(stream, first, size), matchCase.zeroBytes)
            << matchCase.label << ", first piece " << first << ", then pieces of " << size;
      }
    }
  }
}

}  // namespace
}  // namespace kestrio
