#include "cli/BandedWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

#include "cli/FrameThreads.h"

namespace kestrio::cli {
namespace {

// Every band is made once, whoever takes it: the helpers, the thread that
// waits, or both.
TEST(BandedWork, EveryBandIsMadeOnceForAnyNumberOfHelpers) {
  for (const unsigned threads : {1u, 2u, 4u, 9u}) {
    FrameThreads helpers(threads);
    for (int round = 0; round < 50; ++round) {
      std::vector<std::atomic<int>> made(8);
      auto work = std::make_shared<BandedWork>(8, [&](std::int32_t band) { ++made[static_cast<std::size_t>(band)]; });
      BandedWork::handBands(work, helpers);
      work->finish();
      for (std::size_t band = 0; band < made.size(); ++band)
        ASSERT_EQ(made[band], 1) << "band " << band << ", " << threads << " threads";
    }
  }
}

// What a band throws reaches the waiter, on whatever thread it was made.
TEST(BandedWork, ABandsFailureReachesTheWaiter) {
  for (const unsigned threads : {1u, 4u}) {
    FrameThreads helpers(threads);
    auto work = std::make_shared<BandedWork>(6, [](std::int32_t band) {
      if (band == 4) throw std::runtime_error("band 4");
    });
    BandedWork::handBands(work, helpers);
    try {
      work->finish();
      ADD_FAILURE() << "no failure with " << threads << " threads";
    } catch (const std::runtime_error& failure) {
      EXPECT_STREQ(failure.what(), "band 4");
    }
  }
}

// Work closed before its bands run is never made: its owner may be gone.
TEST(BandedWork, ClosedWorkMakesNoBand) {
  std::atomic<int> made = 0;
  auto work = std::make_shared<BandedWork>(8, [&](std::int32_t) { ++made; });
  work->closeAndWait();
  {
    FrameThreads helpers(3);
    BandedWork::handBands(work, helpers);
  }  // every band handed over taken by now
  work->finish();
  EXPECT_EQ(made, 0);
}

}  // namespace
}  // namespace kestrio::cli
