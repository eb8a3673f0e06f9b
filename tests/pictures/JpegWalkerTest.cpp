// The JPEG walker on hand-made marker sequences: where each picture ends,
// and what is no picture.
#include "pictures/JpegWalker.h"

#include <algorithm>
#include "pictures/RawSearch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/pictures/JpegSegments.h"
#include "tests/support/ExtractTestSupport.h"

namespace kestrio::pictures {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::joined;
using testing::marker;
using testing::segment;

const Bytes kStart = marker(jpeg::startOfImage);
const Bytes kEnd = marker(jpeg::endOfImage);
const Bytes kJfif = segment(jpeg::firstApplication, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
const Bytes kTables = segment(jpeg::quantisationTables, Bytes(65, 1));
const Bytes kHuffman = segment(jpeg::huffmanTables, Bytes(20, 2));
// 640 x 480, one component.
const Bytes kFrame = segment(jpeg::baselineFrame, {8, 0x01, 0xE0, 0x02, 0x80, 1, 1, 0x11, 0});
const Bytes kProgressiveFrame = segment(jpeg::progressiveFrame, {8, 0x01, 0xE0, 0x02, 0x80, 1, 1, 0x11, 0});
const Bytes kScanHeader = segment(jpeg::startOfScan, {1, 1, 0, 0, 63, 0});
// Coded data with a stuffed FF 00, a restart marker and a fill byte's worth
// of FF that a naive search would take for markers.
const Bytes kCodedData = joined({{0x12},
                                 marker(jpeg::stuffedZero),
                                 {0x34},
                                 marker(jpeg::Marker(jpeg::firstRestart + 3)),
                                 {0x56},
                                 marker(jpeg::stuffedZero),
                                 {0x78}});

Bytes picture(const Bytes& opening) {
  return joined({kStart, opening, kTables, kHuffman, kFrame, kScanHeader, kCodedData, kEnd});
}

// An Exif segment that holds a whole small picture, as a thumbnail.
Bytes exifWith(const Bytes& thumbnail) {
  return segment(jpeg::exifApplication, joined({{'E', 'x', 'i', 'f', 0, 0}, thumbnail}));
}

struct Case {
  const char* name;
  Bytes bytes;
  std::vector<FoundJpeg> expected;  // offset, length, complete; sizes left out
};

void PrintTo(const Case& test, std::ostream* out) { *out << test.name; }

class JpegWalkerTest : public ::testing::TestWithParam<Case> {};

TEST_P(JpegWalkerTest, FindsEachPictureToItsEnd) {
  const Case& test = GetParam();
  const std::vector<FoundJpeg> found = findJpegs(test.bytes);
  ASSERT_EQ(found.size(), test.expected.size());
  for (std::size_t index = 0; index < found.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(found[index].offset, test.expected[index].offset);
    EXPECT_EQ(found[index].length, test.expected[index].length);
    EXPECT_EQ(found[index].complete, test.expected[index].complete);
  }
}

const Bytes kJfifPicture = picture(kJfif);
const Bytes kThumbnail = picture({});
const Bytes kExifPhoto = picture(exifWith(kThumbnail));
// An APP1 segment of 10 bytes whose body is a start and a 2-byte segment
// that ends where the next link begins.
const Bytes kChain = segment(jpeg::exifApplication, joined({kStart, marker(jpeg::exifApplication), {0x00, 0x02}}));
const Bytes kJunk = joined({{0x00}, kStart, {0x41}, kStart, marker(jpeg::stuffedZero), {0xFF}});

const Case kCases[] = {
    {"JfifPictureAlone", kJfifPicture, {{0, kJfifPicture.size(), true}}},
    {"PlainPictureWithoutApplicationSegment", kThumbnail, {{0, kThumbnail.size(), true}}},
    {"ExifThumbnailStaysInsideItsPhoto", kExifPhoto, {{0, kExifPhoto.size(), true}}},
    {"PicturesBetweenOtherBytes",
     joined({kJunk, kJfifPicture, kJunk, kExifPhoto, kJunk}),
     {{kJunk.size(), kJfifPicture.size(), true}, {2 * kJunk.size() + kJfifPicture.size(), kExifPhoto.size(), true}}},
    {"ProgressiveScansWithTablesBetween",
     joined({kStart, kJfif, kTables, kProgressiveFrame, kHuffman, kScanHeader, kCodedData, kHuffman, kScanHeader,
             kCodedData, kEnd}),
     {{0,
       2 + kJfif.size() + kTables.size() + kProgressiveFrame.size() +
           2 * (kHuffman.size() + kScanHeader.size() + kCodedData.size()) + 2,
       true}}},
    {"StandardHuffmanTablesLeftOut",
     joined({kStart, kTables, kFrame, kScanHeader, kCodedData, kEnd}),
     {{0, 2 + kTables.size() + kFrame.size() + kScanHeader.size() + kCodedData.size() + 2, true}}},
    {"FillBytesBeforeTheEnd",
     joined({kStart, kTables, kFrame, kScanHeader, kCodedData, {0xFF, 0xFF}, kEnd}),
     {{0, 2 + kTables.size() + kFrame.size() + kScanHeader.size() + kCodedData.size() + 4, true}}},
    {"CutShortInItsScan",
     joined({kJunk, Bytes(kJfifPicture.begin(), kJfifPicture.end() - 4)}),
     {{kJunk.size(), kJfifPicture.size() - 4, false}}},
    {"CutShortInASegmentAfterItsScan",
     joined({kStart, kTables, kFrame, kScanHeader, kCodedData, Bytes(kHuffman.begin(), kHuffman.end() - 3)}),
     {{0, 2 + kTables.size() + kFrame.size() + kScanHeader.size() + kCodedData.size() + kHuffman.size() - 3, false}}},
    // What no decoder could read is no picture; the search goes on behind it.
    {"CutShortBeforeItsScan", Bytes(kExifPhoto.begin(), kExifPhoto.begin() + 30), {}},
    {"NoFrameHeader", joined({kStart, kJfif, kTables, kScanHeader, kCodedData, kEnd}), {}},
    {"NoQuantisationTables", joined({kStart, kJfif, kFrame, kScanHeader, kCodedData, kEnd}), {}},
    {"NoScan", joined({kStart, kJfif, kTables, kFrame, kEnd}), {}},
    {"StartNotFollowedByASegment", joined({kStart, kEnd, kStart, {0x00, 0x10}}), {}},
    {"SegmentLengthBelowTwo",
     joined({kStart, marker(jpeg::firstApplication), {0x00, 0x01}, kTables, kFrame, kEnd}),
     {}},
    {"ByteWhereAMarkerMustStand", joined({kStart, kJfif, {0x00}, kTables, kFrame, kScanHeader, kEnd}), {}},
    // Every segment of the chain holds a start whose walk joins the chain
    // again; all of them fail where the chain breaks, and the search goes on.
    {"ChainOfStartsThatAllFailThenAPicture",
     joined({kStart, kTables, kChain, kChain, kChain, kChain, {0x00}, kJfifPicture}),
     {{2 + kTables.size() + 4 * kChain.size() + 1, kJfifPicture.size(), true}}},
    {"BrokenPhotoLeavesItsThumbnail",
     joined({Bytes(kExifPhoto.begin(), kExifPhoto.end() - kEnd.size() - kCodedData.size() - kScanHeader.size()), kEnd}),
     {{2 + 4 + 6, kThumbnail.size(), true}}},
};

// The search of an input read in pieces, however small, finds what the
// search of it whole finds, each picture walked across the pieces' seams.
TEST_P(JpegWalkerTest, FindsTheSameReadInPieces) {
  const Case& test = GetParam();
  const std::vector<FoundJpeg> whole = findJpegs(test.bytes);
  for (const std::size_t piece : {1, 2, 3, 7, 64, 100000}) {
    SCOPED_TRACE(piece);
    std::size_t next = 0;
    std::vector<FoundJpeg> found;
    searchRawBytes(
        {},
        [&](std::span<std::uint8_t> destination) {
          const std::size_t count = std::min({destination.size(), piece, test.bytes.size() - next});
          std::copy_n(test.bytes.begin() + static_cast<std::ptrdiff_t>(next), count, destination.begin());
          next += count;
          return count;
        },
        [&](const FoundJpeg& place, std::span<const std::uint8_t> bytes) {
          EXPECT_TRUE(
              std::equal(bytes.begin(), bytes.end(), test.bytes.begin() + static_cast<std::ptrdiff_t>(place.offset)));
          found.push_back(place);
        },
        piece);
    ASSERT_EQ(found.size(), whole.size());
    for (std::size_t index = 0; index < found.size(); ++index) {
      EXPECT_EQ(found[index].offset, whole[index].offset);
      EXPECT_EQ(found[index].length, whole[index].length);
      EXPECT_EQ(found[index].complete, whole[index].complete);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(HandMade, JpegWalkerTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegWalkerSizeTest, TakesWidthAndHeightFromTheFirstFrameHeader) {
  const std::vector<FoundJpeg> found = findJpegs(kExifPhoto);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].width, 640U);
  EXPECT_EQ(found[0].height, 480U);
}

}  // namespace
}  // namespace kestrio::pictures
