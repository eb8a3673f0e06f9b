#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "conversion/Conversion.h"
#include "tests/conversion/AviBytes.h"
#include "tests/support/BmpFileWriter.h"
#include "tests/support/ScratchFolder.h"

namespace kestrio::testing {

// A scratch folder of images and lists, and conversions run on them.
class ConversionFixture : public ::testing::Test {
 protected:
  // A one-colour 24-bit image; returns its path.
  std::string solidImage(const std::string& name, std::int32_t width, std::int32_t height, std::uint32_t rgb) {
    const auto rows = packRows(width, height, 24, [rgb](std::int32_t, std::int32_t) { return rgb; });
    return writeBmp(name, BmpLayout(width, height, 24, rows));
  }

  std::string writeBmp(const std::string& name, const BmpLayout& layout) {
    const std::string path = folder_.file(name);
    writeFileBytes(path, encodeBmp(layout));
    return path;
  }

  // Lines in UTF-8, written as the narrow paths that the library opens.
  std::string writeList(const std::vector<std::string>& lines, const std::string& name = "list.txt") {
    std::string content;
    for (const std::string& line : lines) content += narrowFromUtf8(line) + "\n";
    const std::string path = folder_.file(name);
    writeFileBytes(path, std::vector<std::uint8_t>(content.begin(), content.end()));
    return path;
  }

  ConversionOutcome convert(const std::string& listPath, const std::string& aviPath, std::int32_t rateHundredths = 2500,
                            std::int32_t inBetween = 0) {
    const std::wstring list = wideFromUtf8(listPath);
    const std::wstring avi = wideFromUtf8(aviPath);
    ConversionRequest request;
    request.listPath = list.c_str();
    request.aviPath = avi.c_str();
    request.frameRateHundredths = rateHundredths;
    request.inBetweenCount = inBetween;
    return convertImageList(request);
  }

  std::string path(const std::string& name) const { return folder_.file(name); }
  bool exists(const std::string& name) const { return std::filesystem::exists(folder_.file(name)); }

  ScratchFolder folder_;
};

}  // namespace kestrio::testing
