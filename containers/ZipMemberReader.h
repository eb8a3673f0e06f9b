#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "containers/ZipArchive.h"

namespace kestrio::containers {

// One member's bytes in pieces, never more than its headers declare and never
// the whole member at once: stored data is copied, deflated data inflated
// through zlib against the archive's budget (a build without zlib refuses
// it). The CRC-32 is checked at the end.
class ZipMemberReader {
 public:
  // `index` is below archive.members().size(); the archive outlives the reader.
  ZipMemberReader(const ZipArchive& archive, std::size_t index);
  ~ZipMemberReader();
  ZipMemberReader(const ZipMemberReader&) = delete;
  ZipMemberReader& operator=(const ZipMemberReader&) = delete;

  // Up to destination.size() bytes of the member, following the ones before;
  // 0 once it is done or has failed, and then outcome() says which.
  std::size_t read(std::span<std::uint8_t> destination);
  // MemberFault::none once every byte arrived and the CRC-32 matched; before
  // the end, none unless a fault stopped the reading early.
  MemberFault outcome() const { return fault_; }
  bool done() const { return done_; }
  std::uint64_t delivered() const { return delivered_; }

 private:
  std::size_t readStored(std::span<std::uint8_t> destination);
  std::size_t readDeflated(std::span<std::uint8_t> destination);
  bool refill();
  void finish();
  void fail(MemberFault fault);

  struct Inflation;

  const ZipArchive& archive_;
  const ZipMember& member_;
  std::unique_ptr<Inflation> inflater_;
  std::uint64_t consumed_ = 0;   // compressed bytes taken from the source
  std::uint64_t delivered_ = 0;  // member bytes handed out
  std::uint32_t crc_ = 0;
  MemberFault fault_ = MemberFault::none;
  bool done_ = false;
};

}  // namespace kestrio::containers
