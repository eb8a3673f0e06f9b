#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/pictures/SamplePictures.h"
#include "tests/support/ScratchFolder.h"

namespace kestrio::testing {

// The tool on hand-made containers, which need real pictures: cjpeg makes
// them.
class ContainerToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    samples_ = makeSamplePictures(scratch_.path(), 96, 64);
    if (!samples_) GTEST_SKIP() << "needs cjpeg (libjpeg-turbo-progs)";
  }

  // In the order of kSamplePictureKinds.
  const Bytes& sample(std::size_t index) const { return (*samples_)[index].bytes; }

 private:
  ScratchFolder scratch_;
  std::optional<std::vector<SamplePicture>> samples_;
};

}  // namespace kestrio::testing
