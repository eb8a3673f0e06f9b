// A host that calls both exports from eight threads at once, round after
// round, each call on its own output, with lists and inputs of different
// shapes: every output must be byte for byte what the same call gives when
// it runs alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "KESTRIOAVI.h"
#include "KESTRIOPPTEXTRACT.h"
#include "tests/support/BmpFileWriter.h"
#include "tests/support/ExtractTestSupport.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/SampleBmps.h"
#include "tests/support/ScratchFolder.h"

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

constexpr int kThreads = 8;
constexpr int kRounds = 50;

struct ConversionJob {
  std::wstring list;
  std::int32_t rateHundredths;
  std::int32_t inBetween;
  Bytes expected;
};

struct ExtractionJob {
  std::wstring input;
  std::map<std::string, Bytes> expected;
};

class ConcurrentCalls : public ::testing::Test {
 protected:
  ConcurrentCalls() {
    std::vector<std::string> images;
    for (const testing::SampleBmp& sample : testing::sampleBmps()) {
      images.push_back(scratch.file(sample.name));
      testing::writeFileBytes(images.back(), sample.bytes);
    }
    // Every depth with cross-fades, the same without, a list that starts
    // with a missing image, and one image alone.
    auto list = [&](const std::string& name, const std::vector<std::string>& lines) {
      std::string text;
      for (const std::string& line : lines) text += line + "\n";
      testing::writeFileBytes(scratch.file(name), Bytes(text.begin(), text.end()));
      return testing::wideFromUtf8(scratch.file(name));
    };
    std::vector<std::string> reversed(images.rbegin(), images.rend());
    std::vector<std::string> gappy{scratch.file("missing.bmp"), images[0], "", images[2]};
    conversions = {{list("all.txt", images), 2500, 3, {}},
                   {list("all.txt", images), 2997, 1, {}},
                   {list("reversed.txt", reversed), 1000, 4, {}},
                   {list("gappy.txt", gappy), 2500, 2, {}},
                   {list("one.txt", {images[1]}), 100, 5, {}}};

    Bytes small = testing::joined({Bytes(50, 1), testing::jfifHeader(), Bytes(300, 2), testing::jfifHeader()});
    Bytes large(150000, 3);
    for (const std::size_t start : {0u, 65530u, 140000u}) {
      const Bytes header = testing::jfifHeader();
      std::copy(header.begin(), header.end(), large.begin() + static_cast<std::ptrdiff_t>(start));
    }
    const Bytes none(5000, 4);
    int number = 0;
    for (const Bytes& input : {small, large, none}) {
      const std::string path = scratch.file("input" + std::to_string(number++) + ".ppt");
      testing::writeFileBytes(path, input);
      extractions.push_back({testing::wideFromUtf8(path), {}});
    }
  }

  std::string avi(int thread) const { return scratch.file("out" + std::to_string(thread) + ".avi"); }
  std::string pictureFolder(int thread) const { return scratch.file("pictures" + std::to_string(thread)); }

  testing::ScratchFolder scratch;
  std::vector<ConversionJob> conversions;
  std::vector<ExtractionJob> extractions;
};

TEST_F(ConcurrentCalls, EightThreadsGetTheBytesOfCallsMadeAlone) {
  testing::LoadedLibrary aviLibrary(KESTRIOAVI_LIBRARY_PATH), extractLibrary(KESTRIOPPTEXTRACT_PATH);
  ASSERT_TRUE(aviLibrary.loaded()) << aviLibrary.error();
  ASSERT_TRUE(extractLibrary.loaded()) << extractLibrary.error();
  const auto bmp2avi = aviLibrary.find<decltype(&BMP2AVI)>("BMP2AVI");
  const auto extractPpt = extractLibrary.find<decltype(&ExtractPPT)>("ExtractPPT");
  ASSERT_NE(bmp2avi, nullptr);
  ASSERT_NE(extractPpt, nullptr);

  // Alone first: what every call must give.
  const std::wstring aloneAvi = testing::wideFromUtf8(avi(-1));
  for (ConversionJob& job : conversions) {
    ASSERT_EQ(bmp2avi(aloneAvi.c_str(), job.list.c_str(), job.rateHundredths, job.inBetween), KESTRIOAVI_SUCCESS);
    job.expected = testing::readFileBytes(avi(-1));
  }
  fs::create_directory(pictureFolder(-1));
  const std::wstring alonePrefix = testing::wideFromUtf8(pictureFolder(-1) + "/p");
  for (ExtractionJob& job : extractions) {
    for (const auto& entry : fs::directory_iterator(pictureFolder(-1))) fs::remove(entry.path());
    ASSERT_EQ(extractPpt(job.input.c_str(), alonePrefix.c_str()), EXTRACTPPT_SUCCESS);
    job.expected = testing::filesIn(pictureFolder(-1));
  }

  std::vector<std::vector<std::string>> mismatches(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    fs::create_directory(pictureFolder(t));
    threads.emplace_back([&, t] {
      const std::wstring output = testing::wideFromUtf8(avi(t));
      const std::wstring prefix = testing::wideFromUtf8(pictureFolder(t) + "/p");
      for (int round = 0; round < kRounds; ++round) {
        const std::string where = "thread " + std::to_string(t) + " round " + std::to_string(round);
        const ConversionJob& conversion = conversions[static_cast<std::size_t>(t + round) % conversions.size()];
        if (bmp2avi(output.c_str(), conversion.list.c_str(), conversion.rateHundredths, conversion.inBetween) !=
                KESTRIOAVI_SUCCESS ||
            testing::readFileBytes(avi(t)) != conversion.expected) {
          mismatches[static_cast<std::size_t>(t)].push_back(where + ": BMP2AVI");
        }
        const ExtractionJob& extraction = extractions[static_cast<std::size_t>(t * 7 + round) % extractions.size()];
        for (const auto& entry : fs::directory_iterator(pictureFolder(t))) fs::remove(entry.path());
        if (extractPpt(extraction.input.c_str(), prefix.c_str()) != EXTRACTPPT_SUCCESS ||
            testing::filesIn(pictureFolder(t)) != extraction.expected) {
          mismatches[static_cast<std::size_t>(t)].push_back(where + ": ExtractPPT");
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::vector<std::string>& failed : mismatches) {
    for (const std::string& mismatch : failed) ADD_FAILURE() << mismatch << " gave other bytes than alone";
  }
}

}  // namespace
}  // namespace kestrio
