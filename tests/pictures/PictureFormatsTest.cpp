// The walkers of each picture type and the readers of Office's picture
// records, on small files built here: whole files check out, every shorter
// cut and every broken CRC does not, and a record's picture comes out as the
// file it was.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pictures/office/BiffDrawingGroup.h"
#include "pictures/office/OfficeArtBlip.h"
#include "pictures/office/PictureUse.h"
#include "pictures/types/BmpCheck.h"
#include "pictures/types/GifWalker.h"
#include "pictures/types/Jpeg2000Walker.h"
#include "pictures/types/LibTiffCheck.h"
#include "pictures/types/MetafileWalker.h"
#include "pictures/types/PictureScan.h"
#include "pictures/types/PngWalker.h"
#include "pictures/types/TiffWalker.h"
#include "tests/support/Deflated.h"

namespace kestrio::pictures {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::deflated;

void append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }
void little(Bytes& to, std::uint32_t value, int bytes) {
  for (int index = 0; index < bytes; ++index) to.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
}
void big32(Bytes& to, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) to.push_back(static_cast<std::uint8_t>(value >> shift));
}

void pngChunk(Bytes& png, const char* type, const Bytes& data) {
  big32(png, static_cast<std::uint32_t>(data.size()));
  Bytes typed(type, type + 4);
  append(typed, data);
  append(png, typed);
  big32(png, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// A 3 x 2 grey PNG.
Bytes smallPng() {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  big32(header, 3);
  big32(header, 2);
  append(header, {8, 0, 0, 0, 0});  // 8-bit grey, deflate, no interlace
  pngChunk(png, "IHDR", header);
  pngChunk(png, "IDAT", deflated(Bytes{0, 10, 20, 30, 0, 40, 50, 60}, testing::DeflateWrapping::zlib));
  pngChunk(png, "IEND", {});
  return png;
}

// A 1 x 1 GIF with a two-colour table and a comment.
Bytes smallGif() {
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0};
  append(gif, {0, 0, 0, 255, 255, 255});
  append(gif, {0x21, 0xFE, 3, 'h', 'i', '!', 0});
  append(gif, {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0});
  gif.push_back(0x3B);
  return gif;
}

// An EMF of its header and end-of-file records, 100 x 50 device units.
Bytes smallEmf() {
  Bytes emf;
  little(emf, 1, 4);   // EMR_HEADER
  little(emf, 88, 4);  // its size
  for (const std::uint32_t bound : {0u, 0u, 99u, 49u}) little(emf, bound, 4);
  emf.resize(40, 0);
  little(emf, 0x464D4520, 4);  // " EMF"
  emf.resize(88, 0);
  little(emf, 14, 4);  // EMR_EOF
  little(emf, 20, 4);
  emf.resize(108, 0);
  return emf;
}

// A WMF without its placeable header: the header record and META_EOF.
Bytes smallWmf() {
  Bytes wmf;
  little(wmf, 1, 2);      // in memory
  little(wmf, 9, 2);      // header words
  little(wmf, 0x300, 2);  // version
  little(wmf, 12, 4);     // words in the file
  little(wmf, 0, 2);      // objects
  little(wmf, 3, 4);      // largest record
  little(wmf, 0, 2);
  little(wmf, 3, 4);  // META_EOF: 3 words, function 0
  little(wmf, 0, 2);
  return wmf;
}

// A 2 x 2 24-bit DIB.
Bytes smallDib() {
  Bytes dib;
  little(dib, 40, 4);
  little(dib, 2, 4);
  little(dib, 2, 4);
  little(dib, 1, 2);
  little(dib, 24, 2);
  dib.resize(40, 0);
  dib.resize(40 + 2 * 8, 0x7F);  // two rows of 6 bytes raised to 8
  return dib;
}

// A record header: version 0, `instance`, `type`, `length`.
Bytes recordHeader(std::uint16_t instance, std::uint16_t type, std::uint32_t length) {
  Bytes header;
  little(header, static_cast<std::uint32_t>(instance) << 4, 2);
  little(header, type, 2);
  little(header, length, 4);
  return header;
}

// A bitmap BLIP: one UID, the tag byte, the picture.
Bytes bitmapBlip(std::uint16_t instance, std::uint16_t type, const Bytes& picture, std::uint32_t extra = 0) {
  Bytes blip = recordHeader(instance, type, static_cast<std::uint32_t>(17 + picture.size()) + extra);
  blip.resize(blip.size() + 17, 0xAB);
  append(blip, picture);
  return blip;
}

// A metafile BLIP: one UID, the metafile header, the metafile deflated.
Bytes metafileBlip(std::uint16_t instance, std::uint16_t type, const Bytes& metafile) {
  const Bytes packed = deflated(metafile, testing::DeflateWrapping::zlib);
  Bytes data(16, 0xCD);
  little(data, static_cast<std::uint32_t>(metafile.size()), 4);
  for (const std::uint32_t bound : {0u, 0u, 1000u, 500u}) little(data, bound, 4);  // rcBounds
  little(data, 914400 / 2, 4);                                                     // ptSize: 1000 units in half an inch
  little(data, 914400 / 4, 4);
  little(data, static_cast<std::uint32_t>(packed.size()), 4);
  data.push_back(0x00);  // deflated
  data.push_back(0xFE);
  append(data, packed);
  Bytes blip = recordHeader(instance, type, static_cast<std::uint32_t>(data.size()));
  append(blip, data);
  return blip;
}

void big16(Bytes& to, std::uint16_t value) {
  to.push_back(static_cast<std::uint8_t>(value >> 8));
  to.push_back(static_cast<std::uint8_t>(value));
}

// A JPEG 2000 codestream of one 4 x 3 grey tile: its size segment, one
// tile-part of two coded bytes, its end.
Bytes smallCodestream() {
  Bytes stream;
  big16(stream, 0xFF4F);  // SOC
  big16(stream, 0xFF51);  // SIZ
  big16(stream, 41);
  big16(stream, 0);  // Rsiz
  for (const std::uint32_t field : {4u, 3u, 0u, 0u, 4u, 3u, 0u, 0u}) big32(stream, field);
  big16(stream, 1);                        // components
  stream.insert(stream.end(), {7, 1, 1});  // 8-bit, no subsampling
  big16(stream, 0xFF90);                   // SOT
  big16(stream, 10);
  big16(stream, 0);   // tile 0
  big32(stream, 16);  // Psot: SOT, SOD and the coded bytes
  stream.insert(stream.end(), {0, 1});
  big16(stream, 0xFF93);  // SOD
  stream.insert(stream.end(), {0x12, 0x34});
  big16(stream, 0xFFD9);  // EOC
  return stream;
}

Bytes jp2Of(const Bytes& codestream) {
  Bytes file = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  append(file, {0, 0, 0, 20, 'f', 't', 'y', 'p', 'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '});
  big32(file, static_cast<std::uint32_t>(8 + codestream.size()));
  append(file, {'j', 'p', '2', 'c'});
  append(file, codestream);
  return file;
}

using Walk = std::function<std::optional<FoundPicture>(const Bytes&)>;

struct FormatCase {
  const char* name;
  Bytes file;
  Walk walk;
  std::uint32_t width;
  std::uint32_t height;
};

std::vector<FormatCase> formatCases() {
  return {
      {"Png", smallPng(), [](const Bytes& bytes) { return walkPng(bytes, 0); }, 3, 2},
      {"Gif", smallGif(), [](const Bytes& bytes) { return walkGif(bytes, 0); }, 1, 1},
      {"Emf", smallEmf(), [](const Bytes& bytes) { return walkEmf(bytes); }, 100, 50},
      {"Wmf", smallWmf(), [](const Bytes& bytes) { return walkWmf(bytes); }, 0, 0},
      {"Bmp", *bmpOfDib(smallDib()), [](const Bytes& bytes) { return checkBmp(bytes); }, 2, 2},
      {"Codestream", smallCodestream(), [](const Bytes& bytes) { return walkJpeg2000(bytes); }, 4, 3},
      {"Jp2", jp2Of(smallCodestream()), [](const Bytes& bytes) { return walkJpeg2000(bytes); }, 4, 3},
      {"Emz", deflated(smallEmf(), testing::DeflateWrapping::gzip),
       [](const Bytes& bytes) { return wholePicture(bytes, "word/media/image1.EMZ"); }, 100, 50},
  };
}

TEST(PictureFormats, WholeFilesCheckOutAndNoShorterCutDoes) {
  for (const FormatCase& test : formatCases()) {
    SCOPED_TRACE(test.name);
    const auto whole = test.walk(test.file);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->complete);
    EXPECT_EQ(whole->length, test.file.size());
    EXPECT_EQ(whole->width, test.width);
    EXPECT_EQ(whole->height, test.height);
    for (std::size_t cut = 0; cut < test.file.size(); ++cut) {
      const Bytes shorter(test.file.begin(), test.file.begin() + static_cast<std::ptrdiff_t>(cut));
      const auto found = test.walk(shorter);
      EXPECT_FALSE(found && found->complete) << "cut at " << cut;
    }
  }
}

TEST(PictureFormats, PngWhoseChunkFailsItsCrcIsIncompleteBeforeThatChunk) {
  Bytes png = smallPng();
  const std::size_t idat = 8 + 25;  // signature and IHDR
  png[idat + 8] ^= 0x01;            // the first byte of IDAT's data
  const auto found = walkPng(png, 0);
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->complete);
  EXPECT_EQ(found->length, idat);
}

// A 1 x 1 grey TIFF of one strip of two bytes at offset 8, compressed as
// `compression` says; its last four bytes point at the next directory.
Bytes smallTiff(std::uint16_t compression) {
  Bytes tiff = {'I', 'I', 42, 0};
  little(tiff, 10, 4);
  append(tiff, {0x80, 0x80});  // the strip
  little(tiff, 5, 2);          // entries
  const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
    little(tiff, tag, 2);
    little(tiff, type, 2);
    little(tiff, 1, 4);
    little(tiff, value, 4);
  };
  entry(256, 3, 1);  // width
  entry(257, 3, 1);  // height
  entry(259, 3, compression);
  entry(273, 4, 8);    // the strip's offset
  entry(279, 4, 2);    // and size
  little(tiff, 0, 4);  // no next directory
  return tiff;
}

TEST(PictureFormats, TiffWhoseDirectoriesLoopIsIncomplete) {
  Bytes tiff = smallTiff(1);
  const auto whole = walkTiff(tiff);
  ASSERT_TRUE(whole);
  EXPECT_TRUE(whole->complete);
  EXPECT_EQ(whole->width, 1u);
  // The next directory is the first again.
  tiff[tiff.size() - 4] = 10;
  EXPECT_FALSE(walkTiff(tiff)->complete);
}

#if KESTRIO_HAVE_TIFF
// A strip whose place and size are sound but whose LZW data is none: the
// walk cannot tell, libtiff's decoder can.
TEST(PictureFormats, TiffThatLibtiffCannotDecodeIsIncomplete) {
  const Bytes sound = smallTiff(1);
  EXPECT_TRUE(checkTiff(sound)->complete);
  const Bytes damaged = smallTiff(5);
  ASSERT_TRUE(walkTiff(damaged)->complete);
  const auto checked = checkTiff(damaged);
  EXPECT_FALSE(checked->complete);
  EXPECT_EQ(checked->problem, "libtiff cannot read it through");
}
#endif

TEST(OfficeArtBlip, GivesEachPictureAsTheFileItWas) {
  const Bytes png = smallPng();
  const Bytes emf = smallEmf();
  const Bytes wmf = smallWmf();
  struct BlipCase {
    const char* name;
    Bytes record;
    PictureType type;
    Walk check;
    std::size_t headerBytes;  // added in front of the stored picture
  };
  const BlipCase cases[] = {
      {"Png", bitmapBlip(0x6E0, 0xF01E, png), PictureType::png, [](const Bytes& b) { return walkPng(b, 0); }, 0},
      {"Emf", metafileBlip(0x3D4, 0xF01A, emf), PictureType::emf, [](const Bytes& b) { return walkEmf(b); }, 0},
      {"Wmf", metafileBlip(0x216, 0xF01B, wmf), PictureType::wmf, [](const Bytes& b) { return walkWmf(b); }, 22},
      {"Dib", bitmapBlip(0x7A8, 0xF01F, smallDib()), PictureType::bmp, [](const Bytes& b) { return checkBmp(b); }, 14},
  };
  for (const BlipCase& test : cases) {
    SCOPED_TRACE(test.name);
    Bytes stream = {1, 2, 3};
    append(stream, test.record);
    stream.push_back(9);
    const std::vector<FoundPicture> found = findBlips(stream);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].type, test.type);
    EXPECT_EQ(found[0].offset, 3u);
    EXPECT_EQ(found[0].length, test.record.size());
    EXPECT_TRUE(found[0].complete);
    const auto checked = test.check(found[0].made);
    ASSERT_TRUE(checked);
    EXPECT_TRUE(checked->complete);
    EXPECT_EQ(found[0].made.size(), checked->length);
    if (test.type == PictureType::png) {
      EXPECT_EQ(found[0].made, png);
    }
    if (test.type == PictureType::emf) {
      EXPECT_EQ(found[0].made, emf);
    }
  }
}

TEST(OfficeArtBlip, WmfGetsThePlaceableHeaderOfItsBounds) {
  const auto found = readBlip(metafileBlip(0x216, 0xF01B, smallWmf()), 0);
  ASSERT_TRUE(found);
  const Bytes expected = placeableHeader(0, 0, 1000, 500, 2000);  // 1000 units in half an inch
  ASSERT_GE(found->made.size(), expected.size());
  EXPECT_EQ(Bytes(found->made.begin(), found->made.begin() + 22), expected);
  EXPECT_EQ(Bytes(found->made.begin() + 22, found->made.end()), smallWmf());
  // The checksum is the XOR of the ten words before it.
  std::uint16_t words = 0;
  for (std::size_t at = 0; at < 20; at += 2) words ^= static_cast<std::uint16_t>(expected[at] | expected[at + 1] << 8);
  EXPECT_EQ(words, expected[20] | expected[21] << 8);
}

// A QuickDraw picture as Office keeps it, without the 512-byte file header:
// size field, frame (top, left, bottom, right), version opcode, a header
// opcode's worth of bytes and the end opcode.
Bytes smallPict(std::uint16_t top, std::uint16_t bottom, const Bytes& version) {
  Bytes pict;
  const auto big16 = [&](std::uint16_t value) {
    pict.push_back(static_cast<std::uint8_t>(value >> 8));
    pict.push_back(static_cast<std::uint8_t>(value));
  };
  for (const std::uint16_t field : {std::uint16_t{0}, top, std::uint16_t{0}, bottom, std::uint16_t{300}}) big16(field);
  append(pict, version);
  pict.resize(pict.size() + 26, 0);  // the version 2 header opcode's data
  append(pict, {0x00, 0xFF});
  const auto size = static_cast<std::uint16_t>(pict.size());
  pict[0] = static_cast<std::uint8_t>(size >> 8);
  pict[1] = static_cast<std::uint8_t>(size);
  return pict;
}

TEST(OfficeArtBlip, PictIsWholeOnlyWhereItsHeaderChecksOut) {
  const Bytes version2 = {0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00};
  const Bytes good = smallPict(0, 200, version2);
  Bytes wrongSize = good;
  wrongSize[1] ^= 1;
  const struct {
    const char* name;
    Bytes pict;
    const char* problem;  // empty: complete
  } cases[] = {
      {"Version2", good, ""},
      {"Version1", smallPict(0, 200, {0x11, 0x01}), ""},
      {"SizeFieldWrong", wrongSize, "its PICT size field says 45, not the low 16 bits of its 44 bytes"},
      {"FrameEmpty", smallPict(200, 200, version2), "its PICT frame is empty"},
      {"NoVersionOpcode", smallPict(0, 200, {0x12, 0x34, 0x56, 0x78}), "its PICT header has no version opcode"},
      {"CutShort", Bytes(good.begin(), good.begin() + 11), "its PICT header is cut short (11 bytes)"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const auto found = readBlip(metafileBlip(0x542, 0xF01C, test.pict), 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->type, PictureType::pict);
    EXPECT_EQ(found->complete, std::string(test.problem).empty());
    EXPECT_EQ(found->problem, test.problem);
    Bytes file(512, 0);
    append(file, test.pict);
    EXPECT_EQ(found->made, file);
    if (found->complete) {
      EXPECT_EQ(found->width, 300u);
      EXPECT_EQ(found->height, 200u);
    }
  }
}

TEST(OfficeArtBlip, RecordThatRunsPastItsStreamIsIncompleteAndSaysSo) {
  const Bytes record = bitmapBlip(0x6E0, 0xF01E, smallPng(), 1000);
  const auto found = readBlip(record, 0);
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->complete);
  EXPECT_EQ(found->length, record.size());
  EXPECT_NE(found->problem.find("says " + std::to_string(record.size() - 8 + 1000) + " bytes"), std::string::npos)
      << found->problem;
}

TEST(OfficeArtBlip, BytesThatOnlyLookLikeAHeaderAreNoPicture) {
  // A PNG BLIP's header over bytes that are no PNG.
  Bytes record = recordHeader(0x6E0, 0xF01E, 40);
  record.resize(record.size() + 40, 0x55);
  EXPECT_FALSE(readBlip(record, 0));
  EXPECT_TRUE(findPictures(record, true).empty());
}

TEST(BiffDrawingGroup, JoinsTheGroupAndItsContinueRecords) {
  const Bytes blip = bitmapBlip(0x6E0, 0xF01E, smallPng());
  const std::size_t half = blip.size() / 2;
  Bytes workbook;
  const auto record = [&](std::uint16_t type, const Bytes& data) {
    little(workbook, type, 2);
    little(workbook, static_cast<std::uint32_t>(data.size()), 2);
    append(workbook, data);
  };
  record(0x0809, Bytes(16, 0));  // BOF
  record(0x00EB, Bytes(blip.begin(), blip.begin() + static_cast<std::ptrdiff_t>(half)));
  record(0x003C, Bytes(blip.begin() + static_cast<std::ptrdiff_t>(half), blip.end()));
  record(0x000A, {});  // EOF
  const auto group = joinedDrawingGroup(workbook);
  ASSERT_TRUE(group);
  EXPECT_EQ(*group, blip);
  // The raw stream holds the picture cut by a record header.
  EXPECT_TRUE(findPictures(workbook, true).empty() || !findPictures(workbook, true)[0].complete);
  EXPECT_FALSE(joinedDrawingGroup(Bytes(workbook.begin() + 20, workbook.end())));
}

TEST(PictureUse, NumbersSlidesInThePresentationsOrder) {
  const UseTexts texts = {
      {"ppt/presentation.xml", R"(<p:presentation><p:sldIdLst><p:sldId id="256" r:id="rId3"/>)"
                               R"(<p:sldId id="257" r:id="rId2"/></p:sldIdLst></p:presentation>)"},
      {"ppt/_rels/presentation.xml.rels",
       R"(<Relationships><Relationship Id="rId2" Type="slide" Target="slides/slide1.xml"/>)"
       R"(<Relationship Id='rId3' Type='slide' Target='slides/slide2.xml'/></Relationships>)"},
      {"ppt/slides/_rels/slide1.xml.rels", R"(<Relationships><Relationship Id="rId1" Target="../media/a.png"/>)"
                                           R"(<Relationship Id="rId2" Target="../media/b.png"/></Relationships>)"},
      {"ppt/slides/_rels/slide2.xml.rels",
       R"(<Relationships><Relationship Id="rId1" Target="/ppt/media/b.png"/>)"
       R"(<Relationship Id="rId2" TargetMode="External" Target="../media/c.png"/></Relationships>)"},
  };
  const auto use = pictureUse(texts);
  EXPECT_EQ(use.at("ppt/media/a.png"), std::vector<std::string>{"2"});
  EXPECT_EQ(use.at("ppt/media/b.png"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(use.count("ppt/media/c.png"), 0u);
}

TEST(PictureUse, NumbersOpenDocumentPagesInTheirOrder) {
  const UseTexts texts = {
      {"mimetype", "application/vnd.oasis.opendocument.presentation"},
      {"content.xml", R"(<draw:page draw:name="a"><draw:image xlink:href="Pictures/x.png"/></draw:page>)"
                      R"(<draw:page draw:name="b"></draw:page>)"
                      R"(<draw:page draw:name="c"><draw:image xlink:href="./Pictures/y.svg"/></draw:page>)"},
  };
  const auto use = pictureUse(texts);
  EXPECT_EQ(use.at("Pictures/x.png"), std::vector<std::string>{"1"});
  EXPECT_EQ(use.at("Pictures/y.svg"), std::vector<std::string>{"3"});
}

}  // namespace
}  // namespace kestrio::pictures
