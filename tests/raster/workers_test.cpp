/*
 * Checks that the pool calls every job index exactly once and has finished by the time run
 * returns, with no helpers, one or three.
 */
#include "raster/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace lumarind {
namespace {

TEST(Workers, EveryJobRunsOnceBeforeRunReturns) {
  for (const std::size_t helpers : {0u, 1u, 3u}) {
    Workers workers(helpers);
    EXPECT_EQ(workers.helpers(), helpers);
    for (const std::size_t count : {0u, 1u, 2u, 7u, 100u}) {
      for (int round = 0; round < 20; ++round) {  // the pool is reused round after round
        std::vector<std::atomic<int>> calls(count);
        workers.run(count, [&](std::size_t i) { calls[i].fetch_add(1); });
        // The counters are read as soon as run returns, so a job still pending would show up as 0.
        for (std::size_t i = 0; i < count; ++i) {
          ASSERT_EQ(calls[i].load(), 1) << "helpers " << helpers << " count " << count;
        }
      }
    }
  }
}

TEST(Workers, DefaultPoolIsTiny) { EXPECT_LE(default_helper_count(), 3u); }

}  // namespace
}  // namespace lumarind
