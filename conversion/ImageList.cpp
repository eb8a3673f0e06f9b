#include "conversion/ImageList.h"

#include <array>
#include <cstdio>

#include "platform/FileHandles.h"

namespace kestrio {
namespace {

class EntrySplitter {
 public:
  explicit EntrySplitter(std::vector<std::string>& entries) : entries_(entries) {}

  void take(char byte) {
    if (pendingReturn_) {
      pendingReturn_ = false;
      if (byte != '\n') append('\r');
    }
    if (byte == '\r') {
      pendingReturn_ = true;  // dropped if a line feed follows
      return;
    }
    append(byte);
  }

  void finish() {
    if (pendingReturn_) append('\r');
    if (!piece_.empty()) entries_.push_back(std::move(piece_));
  }

 private:
  void append(char byte) {
    if (byte == '\n') {
      entries_.push_back(std::move(piece_));
      piece_.clear();
      return;
    }
    piece_ += byte;
    if (piece_.size() == kMaxEntryBytes) {
      entries_.push_back(std::move(piece_));
      piece_.clear();
    }
  }

  std::vector<std::string>& entries_;
  std::string piece_;
  bool pendingReturn_ = false;
};

}  // namespace

std::optional<std::vector<std::string>> readImageList(const wchar_t* listPath) {
  platform::FileHandle file = platform::openByWidePath(listPath, "rb");
  if (!file) return std::nullopt;
  return readImageListFrom(file.get());
}

std::vector<std::string> readImageListFrom(std::FILE* list) {
  std::vector<std::string> entries;
  EntrySplitter splitter(entries);
  std::array<char, 65536> block;
  std::size_t got;
  while ((got = std::fread(block.data(), 1, block.size(), list)) > 0) {
    for (std::size_t i = 0; i < got; ++i) splitter.take(block[i]);
  }
  splitter.finish();
  return entries;
}

}  // namespace kestrio
