#include "conversion/ImageList.h"

#include <array>
#include <cerrno>
#include <cstdio>

#include "platform/FileHandles.h"
#include "platform/StreamIo.h"

namespace kestrio {
namespace {

class EntrySplitter {
 public:
  EntrySplitter(std::vector<std::string>& entries, std::vector<std::uint64_t>* splitLines)
      : entries_(entries), splitLines_(splitLines) {}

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
    if (justCut_) {
      justCut_ = false;  // the line goes on past a full piece: it gives another entry
      if (splitLines_ != nullptr) splitLines_->push_back(line_);
    }
    if (byte == '\n') {
      entries_.push_back(std::move(piece_));
      piece_.clear();
      ++line_;
      return;
    }
    piece_ += byte;
    if (piece_.size() == kMaxEntryBytes) {
      entries_.push_back(std::move(piece_));
      piece_.clear();
      justCut_ = true;
    }
  }

  std::vector<std::string>& entries_;
  std::vector<std::uint64_t>* splitLines_;
  std::string piece_;
  bool pendingReturn_ = false;
  bool justCut_ = false;  // the last byte filled a piece of its line
  std::uint64_t line_ = 1;
};

}  // namespace

std::optional<std::vector<std::string>> readImageList(const wchar_t* listPath, std::vector<std::uint64_t>* splitLines) {
  errno = 0;
  platform::FileHandle file = platform::openByWidePath(listPath, "rb");
  if (!file) return std::nullopt;
  std::optional<std::vector<std::string>> entries = readImageListFrom(file.get(), splitLines);
  if (!entries) {
    const int error = errno;
    file.reset();  // its close must not hide why the read failed
    errno = error;
  }
  return entries;
}

std::optional<std::vector<std::string>> readImageListFrom(std::FILE* list, std::vector<std::uint64_t>* splitLines) {
  std::vector<std::string> entries;
  EntrySplitter splitter(entries, splitLines);
  std::array<char, 65536> block;
  std::size_t got;
  do {
    got = platform::readBytes(list, block.data(), block.size());
    for (std::size_t i = 0; i < got; ++i) splitter.take(block[i]);
  } while (got == block.size());
  if (std::ferror(list)) return std::nullopt;
  splitter.finish();
  return entries;
}

}  // namespace kestrio
