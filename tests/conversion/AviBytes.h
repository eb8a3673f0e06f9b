#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "conversion/AviLayout.h"
#include "conversion/AviWriter.h"
#include "platform/BufferedOutput.h"
#include "tests/support/ScratchFolder.h"

namespace kestrio::testing {

inline std::uint32_t u32At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return bytes.at(offset) | (bytes.at(offset + 1) << 8) | (bytes.at(offset + 2) << 16) |
         (std::uint32_t{bytes.at(offset + 3)} << 24);
}

inline std::uint16_t u16At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes.at(offset) | (bytes.at(offset + 1) << 8));
}

inline std::string fourCCAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                     bytes.begin() + static_cast<std::ptrdiff_t>(offset + 4));
}

// The stream of frames of one size, at the given rate.
inline AviStreamParams streamOf(std::int32_t width, std::int32_t height, std::int32_t frames, double rate = 25.0) {
  AviStreamParams p;
  p.frameWidth = width;
  p.frameHeight = height;
  p.frameCount = frames;
  p.frameRate = rate;
  p.frameBytes = computeFrameBytes(width, height);
  return p;
}

// The stream of frames of one size, as far as a frame chunk needs it.
inline AviStreamParams frameParams(std::int32_t width, std::int32_t height) { return streamOf(width, height, 1); }

// The data bytes of frame `index` in an AVI file with frames of `frameBytes`.
inline std::vector<std::uint8_t> frameAt(const std::vector<std::uint8_t>& avi, std::size_t index,
                                         std::size_t frameBytes) {
  const std::size_t start =
      avi::kFirstFrameOffset + index * (avi::kChunkHeaderBytes + frameBytes) + avi::kChunkHeaderBytes;
  return {avi.begin() + static_cast<std::ptrdiff_t>(start),
          avi.begin() + static_cast<std::ptrdiff_t>(start + frameBytes)};
}

// What the writer puts out through a buffer into a file. The file lives in a
// scratch folder: Windows' tmpfile wants the root folder and runs out of names.
inline std::vector<std::uint8_t> bytesWrittenBy(const std::function<void(platform::BufferedOutput&)>& write) {
  static const ScratchFolder folder;
  std::FILE* file = std::fopen(folder.file("written.bin").c_str(), "w+b");
  if (file == nullptr) throw std::runtime_error("cannot open a file to write into");
  {
    platform::BufferedOutput out(file, 4096);
    write(out);
    out.flush();
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::ftell(file)));
  std::rewind(file);
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  bytes.resize(got);
  std::fclose(file);
  return bytes;
}

}  // namespace kestrio::testing
