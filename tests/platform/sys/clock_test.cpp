#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/sys/clock.h"

namespace {

class TickSourceGuard {
 public:
  ~TickSourceGuard() { plat::SetTickSourceForTesting(nullptr); }
};

TEST(Clock, RealTicksCountMilliseconds) {
  const uint32_t before = plat::TickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  const uint32_t elapsed = plat::TickCount() - before;
  EXPECT_GE(elapsed, 39u);
  // Loose on the upper side: a busy machine may stall us, but seconds would
  // mean the wrong unit.
  EXPECT_LT(elapsed, 5000u);
}

TEST(Clock, HookReplacesSourceAndNullRestoresIt) {
  TickSourceGuard guard;
  uint32_t fake = 1234;
  plat::SetTickSourceForTesting([&fake] { return fake; });
  EXPECT_EQ(plat::TickCount(), 1234u);
  fake = 99;
  EXPECT_EQ(plat::TickCount(), 99u);

  plat::SetTickSourceForTesting(nullptr);
  const uint32_t a = plat::TickCount();
  const uint32_t b = plat::TickCount();
  EXPECT_LT(b - a, 1000u);  // real, monotonic again
}

// Callers measure intervals by unsigned difference; the table shows that the
// tick values they see make that work across the 2^32 wrap.
TEST(Clock, UnsignedDifferenceSurvivesWrap) {
  TickSourceGuard guard;
  struct Case { uint32_t start, end, elapsed; };
  const Case cases[] = {
      {0u, 200u, 200u},
      {0xFFFFFFFFu, 0u, 1u},
      {0xFFFFFF9Cu, 100u, 200u},       // 100 ms before the wrap to 100 ms after
      {0xFFFFFFF0u, 0xFFFFFFFFu, 15u},
      {5u, 5u, 0u},
  };
  for (const Case& c : cases) {
    uint32_t now = c.start;
    plat::SetTickSourceForTesting([&now] { return now; });
    const uint32_t start = plat::TickCount();
    now = c.end;
    EXPECT_EQ(plat::TickCount() - start, c.elapsed) << c.start << " -> " << c.end;
  }
}

TEST(Clock, UnixTimeIsPlausible) {
  const int64_t now = plat::UnixTimeNow();
  EXPECT_GT(now, 1600000000);  // after 2020
  EXPECT_EQ(now, static_cast<int64_t>(std::time(nullptr)));
}

}  // namespace
