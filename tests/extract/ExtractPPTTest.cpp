#include "KESTRIOPPTEXTRACT.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "extract/BlockSize.h"
#include "tests/support/BmpFileWriter.h"
#include "tests/support/Devices.h"
#include "tests/support/ExtractTestSupport.h"
#include "tests/support/ScratchFolder.h"

namespace kestrio {
namespace {

using testing::Bytes;
using testing::bytesOf;
using testing::jfifHeader;
using testing::joined;
namespace fs = std::filesystem;

constexpr std::string_view kMessage = "cannot open file.";

// An input file and an empty folder "out" for the pictures, which are
// named out/p1.jpg, out/p2.jpg, ... unless a test says otherwise.
class ExtractPPTTest : public ::testing::Test {
 protected:
  struct Run {
    std::int32_t result;
    std::string errorText;  // what went to standard error
  };

  ExtractPPTTest() { fs::create_directory(outFolder); }

  Run extract(const std::wstring* prefix) {
    ::testing::internal::CaptureStderr();
    const std::wstring input = testing::wideFromUtf8(inputPath);
    const std::int32_t result = ExtractPPT(input.c_str(), prefix ? prefix->c_str() : nullptr);
    return {result, ::testing::internal::GetCapturedStderr()};
  }
  Run extract(const Bytes& input, const std::string& prefix) {
    testing::writeFileBytes(inputPath, input);
    const std::wstring widePrefix = testing::wideFromUtf8(prefix);
    return extract(&widePrefix);
  }
  Run extract(const Bytes& input) { return extract(input, outPrefix); }

  std::map<std::string, Bytes> pictures() const { return testing::filesIn(outFolder); }
  std::map<std::string, Bytes> expected(const Bytes& input, const std::vector<std::size_t>& starts) const {
    return testing::expectedPictures(input, starts, "p");
  }

  testing::ScratchFolder scratch;
  std::string inputPath = scratch.file("input.ppt");
  std::string outFolder = scratch.file("out");
  std::string outPrefix = outFolder + "/p";
};

// ---- What is found, and what each picture file holds ----

struct FindCase {
  const char* label;
  Bytes input;
  std::vector<std::size_t> pictureStarts;
};

Bytes filler(std::size_t count) { return Bytes(count, 0x55); }

const Bytes kJfif = joined({jfifHeader(), bytesOf("picture data\xFF\xD9")});

const FindCase kFindCases[] = {
    {"empty input", {}, {}},
    {"no signature", bytesOf("a presentation without pictures"), {}},
    {"second J breaks the match", joined({filler(20), bytesOf(std::string("JJFIF\0", 6))}), {}},
    {"JF then JFIF", joined({filler(20), bytesOf(std::string("JFJFIF\0", 7))}), {}},
    {"lower case", joined({filler(20), bytesOf(std::string("jfif\0", 5))}), {}},
    {"fifth byte not zero", joined({filler(20), bytesOf("JFIF\x01JFIFx")}), {}},
    {"input that is a JFIF file", kJfif, {0}},
    {"two pictures", joined({filler(100), kJfif, filler(7), kJfif, filler(30)}), {100, 100 + kJfif.size() + 7}},
    {"back to back", joined({filler(30), bytesOf(std::string("JFIF\0JFIF\0", 10))}), {24, 29}},
    // Too near the start for its header: the picture begins at byte 0.
    {"zero byte at 4", bytesOf(std::string("JFIF\0rest", 9)), {0}},
    {"zero byte at 9", bytesOf(std::string("12345JFIF\0rest", 14)), {0}},
    {"zero byte at 11", bytesOf(std::string("1234567JFIF\0rest", 16)), {1}},
};

TEST_F(ExtractPPTTest, CopiesEachPictureFromItsStartToTheEndOfTheInput) {
  for (const FindCase& findCase : kFindCases) {
    SCOPED_TRACE(findCase.label);
    fs::remove_all(outFolder);
    fs::create_directory(outFolder);
    const Run run = extract(findCase.input);
    EXPECT_EQ(run.result, EXTRACTPPT_SUCCESS);
    EXPECT_EQ(run.errorText, "");
    EXPECT_EQ(pictures(), expected(findCase.input, findCase.pictureStarts));
  }
}

// The input is read in blocks; a signature cut by a block boundary, with
// its picture starting in the block before, is still found at its place.
TEST_F(ExtractPPTTest, FindsASignatureThatStraddlesTwoBlocks) {
  for (std::size_t bytesBefore = 0; bytesBefore <= 5; ++bytesBefore) {
    SCOPED_TRACE("signature bytes in the first block: " + std::to_string(bytesBefore));
    fs::remove_all(outFolder);
    fs::create_directory(outFolder);
    const std::size_t signatureStart = kBlockSize - bytesBefore;
    const std::size_t pictureStart = signatureStart - 6;
    const Bytes input = joined({filler(pictureStart), kJfif, filler(kBlockSize)});
    const Run run = extract(input);
    EXPECT_EQ(run.result, EXTRACTPPT_SUCCESS);
    EXPECT_EQ(pictures(), expected(input, {pictureStart}));
  }
}

TEST_F(ExtractPPTTest, NumbersPicturesFromOneWithoutLeadingZeros) {
  Bytes input;
  for (int n = 0; n < 10; ++n) input = joined({input, kJfif});
  ASSERT_EQ(extract(input).result, EXTRACTPPT_SUCCESS);
  const auto written = pictures();
  EXPECT_EQ(written.size(), 10U);
  EXPECT_EQ(written.count("p1.jpg"), 1U);
  EXPECT_EQ(written.count("p10.jpg"), 1U);
  EXPECT_EQ(written.at("p10.jpg"), kJfif);
}

// Names without a folder land in the current folder.
TEST_F(ExtractPPTTest, EmptyAndNullPrefixesGiveBareNumbers) {
  const Bytes input = joined({kJfif, kJfif});
  testing::writeFileBytes(inputPath, input);
  const fs::path previousFolder = fs::current_path();
  fs::current_path(outFolder);
  const std::wstring empty;
  for (const std::wstring* prefix : {&empty, static_cast<const std::wstring*>(nullptr)}) {
    SCOPED_TRACE(prefix ? "empty prefix" : "null prefix");
    fs::remove("1.jpg");
    fs::remove("2.jpg");
    EXPECT_EQ(extract(prefix).result, EXTRACTPPT_SUCCESS);
    EXPECT_EQ(pictures(), testing::expectedPictures(input, {0, kJfif.size()}, ""));
  }
  fs::current_path(previousFolder);
}

// Numbering starts again at 1 in every call; longer old files are cut.
TEST_F(ExtractPPTTest, ReplacesExistingFilesOfTheSameName) {
  testing::writeFileBytes(outFolder + "/p1.jpg", Bytes(10000, 0xAA));
  const Bytes first = joined({kJfif, kJfif});
  ASSERT_EQ(extract(first).result, EXTRACTPPT_SUCCESS);
  const Bytes second = joined({filler(3), kJfif});
  ASSERT_EQ(extract(second).result, EXTRACTPPT_SUCCESS);
  auto expectedNow = expected(first, {0, kJfif.size()});
  expectedNow["p1.jpg"] = expected(second, {3}).at("p1.jpg");
  EXPECT_EQ(pictures(), expectedNow);
}

// ---- Names: built whole, never cut; UTF-8 on Linux, wide on Windows ----

struct PrefixCase {
  const char* label;
  std::wstring prefix;    // after the out folder
  std::string firstName;  // the first picture's path after the out folder
};

std::string repeated(std::string_view piece, int times) {
  std::string text;
  for (int n = 0; n < times; ++n) text += piece;
  return text;
}

const std::string kLongFolder(200, 'd');

const PrefixCase kPrefixCases[] = {
    {"non-ASCII", L"Bild-\u00E4\u65E5\U0001F39E-", "Bild-\xC3\xA4\xE6\x97\xA5\xF0\x9F\x8E\x9E-1.jpg"},
#if !defined(_WIN32)
    // UTF-8 has no form for it. Windows takes wide names as they stand:
    // NTFS keeps a lone surrogate, Wine cannot map it to a Linux name.
    {"unpaired surrogate", std::wstring(1, static_cast<wchar_t>(0xD800)) + L"-", "?-1.jpg"},
#endif
    {"longer than 255 bytes", testing::wideFromUtf8(kLongFolder) + L"/" + std::wstring(120, L'\u00E4'),
     kLongFolder + "/" + repeated("\xC3\xA4", 120) + "1.jpg"},
};

TEST_F(ExtractPPTTest, BuildsNamesOfAnyLengthInUtf8) {
  fs::create_directory(outFolder + "/" + kLongFolder);
  for (const PrefixCase& prefixCase : kPrefixCases) {
    SCOPED_TRACE(prefixCase.label);
    const std::string firstPath = outFolder + "/" + prefixCase.firstName;
    testing::writeFileBytes(inputPath, kJfif);
    const std::wstring prefix = testing::wideFromUtf8(outFolder + "/") + prefixCase.prefix;
    ASSERT_EQ(extract(&prefix).result, EXTRACTPPT_SUCCESS);
    ASSERT_TRUE(fs::exists(testing::pathFromUtf8(firstPath))) << firstPath;
    EXPECT_EQ(testing::readFileBytes(firstPath), kJfif);
  }
}

// ---- An output that cannot be created: a message and result 1, never the
// end of the host; the pictures before stay complete ----

struct NotCreatableCase {
  const char* label;
  std::string prefix;                               // after the out folder
  std::function<void(const std::string&)> prepare;  // given the out folder
  std::size_t picturesBefore;
};

const NotCreatableCase kNotCreatableCases[] = {
    {"folder missing", "missing/p", [](const std::string&) {}, 0},
    {"name too long for the file system", std::string(251, 'x'), [](const std::string&) {}, 0},
    {"fourth name taken by a folder", "p", [](const std::string& out) { fs::create_directory(out + "/p4.jpg"); }, 3},
};

TEST_F(ExtractPPTTest, StopsWithResultOneWhenAnOutputCannotBeCreated) {
  Bytes input;
  std::vector<std::size_t> starts;
  for (int n = 0; n < 5; ++n) {
    input = joined({input, filler(3)});
    starts.push_back(input.size());
    input = joined({input, kJfif});
  }
  for (const NotCreatableCase& notCreatable : kNotCreatableCases) {
    SCOPED_TRACE(notCreatable.label);
    fs::remove_all(outFolder);
    fs::create_directory(outFolder);
    notCreatable.prepare(outFolder);
    const Run run = extract(input, outFolder + "/" + notCreatable.prefix);
    EXPECT_EQ(run.result, EXTRACTPPT_CANNOT_OPEN_FILE);
    EXPECT_EQ(run.errorText, kMessage);
    const std::vector<std::size_t> before(starts.begin(), starts.begin() + notCreatable.picturesBefore);
    EXPECT_EQ(pictures(), testing::expectedPictures(input, before, notCreatable.prefix));
  }
}

// Creating such an output would empty the input before it is scanned.
TEST_F(ExtractPPTTest, AnOutputThatIsTheInputCountsAsOneThatCannotBeCreated) {
  const Bytes input = joined({filler(3), kJfif, filler(5), kJfif, kJfif});
  const std::string linkedInput = inputPath;
  for (const bool byLink : {false, true}) {
    SCOPED_TRACE(byLink ? "a hard link to the input" : "the input's own name");
    fs::remove_all(outFolder);
    fs::create_directory(outFolder);
    inputPath = byLink ? linkedInput : outPrefix + "2.jpg";
    testing::writeFileBytes(inputPath, input);
    if (byLink) fs::create_hard_link(inputPath, outPrefix + "2.jpg");
    const std::wstring prefix = testing::wideFromUtf8(outPrefix);
    const Run run = extract(&prefix);
    EXPECT_EQ(run.result, EXTRACTPPT_CANNOT_OPEN_FILE);
    EXPECT_EQ(run.errorText, kMessage);
    EXPECT_EQ(testing::readFileBytes(inputPath), input);
    auto expectedNow = expected(input, {3});
    expectedNow["p2.jpg"] = input;
    EXPECT_EQ(pictures(), expectedNow);
  }
}

TEST_F(ExtractPPTTest, MissingInputGivesTheMessageAndResultOne) {
  const std::wstring missing = testing::wideFromUtf8(scratch.file("missing.ppt"));
  const std::wstring prefix = testing::wideFromUtf8(outPrefix);
  for (const wchar_t* input : {missing.c_str(), static_cast<const wchar_t*>(nullptr)}) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ExtractPPT(input, prefix.c_str()), EXTRACTPPT_CANNOT_OPEN_FILE);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), kMessage);
    EXPECT_TRUE(pictures().empty());
  }
}

// ---- Reads and writes that fail give result 2, not success ----

TEST_F(ExtractPPTTest, InputThatCannotBeReadGivesResultTwo) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows opens no folder as a file: it is an input that cannot be opened";
#endif
  fs::create_directory(inputPath);  // opens, but every read fails
  const std::wstring prefix = testing::wideFromUtf8(outPrefix);
  const Run run = extract(&prefix);
  EXPECT_EQ(run.result, EXTRACTPPT_INCOMPLETE);
  EXPECT_EQ(run.errorText, "");
  EXPECT_TRUE(pictures().empty());
}

// /dev/full takes the file's first picture and refuses its bytes: a small
// picture fails at the close, a large one at a write.
TEST_F(ExtractPPTTest, OutputThatCannotBeWrittenGivesResultTwo) {
  if (testing::kFullDevice == nullptr || !fs::exists(testing::kFullDevice))
    GTEST_SKIP() << "no device here that is always full";
  fs::create_symlink(testing::kFullDevice, outFolder + "/p1.jpg");
  for (const std::size_t size : {std::size_t{0}, std::size_t{1} << 16}) {
    SCOPED_TRACE("bytes after the picture: " + std::to_string(size));
    const Run run = extract(joined({kJfif, filler(size), kJfif}));
    EXPECT_EQ(run.result, EXTRACTPPT_INCOMPLETE);
    EXPECT_EQ(run.errorText, "");
    EXPECT_FALSE(fs::exists(outFolder + "/p2.jpg"));
  }
}

// ---- Inputs of 2 GiB and more ----

// A sparse file costs no disk; the pictures stand past the 2 GiB mark so
// the copies stay small, the second across a block boundary.
TEST_F(ExtractPPTTest, FindsPicturesPastTwoGibibytes) {
  constexpr std::uint64_t kTwoGiB = std::uint64_t{1} << 31;
  const std::uint64_t starts[] = {kTwoGiB + 1000, kTwoGiB + 2 * kBlockSize - 8};
  const std::uint64_t size = kTwoGiB + 4 * kBlockSize;
  { std::ofstream file(inputPath, std::ios::binary); }
  fs::resize_file(inputPath, size);
  std::fstream file(inputPath, std::ios::binary | std::ios::in | std::ios::out);
  Bytes tail(size - starts[0], 0);
  for (const std::uint64_t start : starts) {
    file.seekp(static_cast<std::streamoff>(start));
    file.write(reinterpret_cast<const char*>(kJfif.data()), static_cast<std::streamsize>(kJfif.size()));
    std::copy(kJfif.begin(), kJfif.end(), tail.begin() + static_cast<std::ptrdiff_t>(start - starts[0]));
  }
  file.close();
  ASSERT_TRUE(file);

  const std::wstring prefix = testing::wideFromUtf8(outPrefix);
  ASSERT_EQ(extract(&prefix).result, EXTRACTPPT_SUCCESS);
  EXPECT_EQ(pictures(), testing::expectedPictures(tail, {0, static_cast<std::size_t>(starts[1] - starts[0])}, "p"));
}

}  // namespace
}  // namespace kestrio
