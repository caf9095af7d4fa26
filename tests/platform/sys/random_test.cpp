/*
 * Checks the generator behind plat::Rand, whose state is one sequence shared by the whole process.
 * The draws of a fresh process are captured before main runs, so a test can later ask whether seed
 * 1 leads back to them. The other tests seed first and then draw, so their results do not depend
 * on the order in which they run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include "platform/sys/random.h"

namespace {

// Taken before any test draws: the sequence the program sees at start.
std::array<int, 32> TakeStartSequence() {
  std::array<int, 32> values{};
  for (int& v : values) v = plat::Rand();
  return values;
}
// Initialised before main, so no test has seeded or drawn yet. A seed or draw in another static
// initialiser of this program could spoil the capture.
const std::array<int, 32> gStartSequence = TakeStartSequence();

std::vector<int> Draw(size_t count) {
  std::vector<int> out(count);
  for (int& v : out) v = plat::Rand();
  return out;
}

TEST(Random, SeedOneRestoresTheStartSequence) {
  plat::SeedRand(1);
  const std::vector<int> again = Draw(gStartSequence.size());
  EXPECT_TRUE(std::equal(again.begin(), again.end(), gStartSequence.begin()));
}

TEST(Random, SameSeedSameSequenceOtherSeedOtherSequence) {
  for (uint32_t seed : {0u, 2u, 12345u, 0xFFFFFFFFu}) {
    plat::SeedRand(seed);
    const std::vector<int> first = Draw(64);
    plat::SeedRand(seed);
    EXPECT_EQ(Draw(64), first) << seed;
    // For 0xFFFFFFFF the unsigned sum wraps to 0, which still differs from the seed.
    plat::SeedRand(seed + 1);
    EXPECT_NE(Draw(64), first) << seed;
  }
}

TEST(Random, ResultsCoverTheRangeEvenly) {
  plat::SeedRand(7);
  constexpr int kDraws = 1 << 20;
  constexpr int kBuckets = 16;
  std::array<int, kBuckets> buckets{};
  int lowest = plat::kRandMax, highest = 0, oddCount = 0;
  for (int i = 0; i < kDraws; ++i) {
    const int v = plat::Rand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, plat::kRandMax);
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
    oddCount += v & 1;
    // Scales 0..32767 to 0..15: 32767 * 16 / 32768 is 15, so the index stays in range.
    ++buckets[v * kBuckets / (plat::kRandMax + 1)];
  }
  EXPECT_EQ(plat::kRandMax, 32767);
  EXPECT_EQ(lowest, 0);
  EXPECT_EQ(highest, plat::kRandMax);
  // Chi-square with 15 degrees of freedom; 37.7 is the 0.1 % point.
  const double expected = static_cast<double>(kDraws) / kBuckets;
  double chi = 0;
  for (int n : buckets) chi += (n - expected) * (n - expected) / expected;
  EXPECT_LT(chi, 37.7);
  // The low bit must not alternate or stick, as it does in weak generators.
  EXPECT_NEAR(oddCount, kDraws / 2, kDraws / 100);
}

TEST(Random, ThreadsShareOneSequence) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 5000;
  plat::SeedRand(99);
  // A single-threaded run from the same seed gives the reference multiset; which thread gets which
  // number is left open, hence the sorting.
  std::vector<int> expected = Draw(kThreads * kPerThread);

  plat::SeedRand(99);
  std::vector<std::vector<int>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&drawn, t] { drawn[t] = Draw(kPerThread); });
  for (std::thread& th : threads) th.join();

  // Every step of the sequence is handed out exactly once, whoever draws it.
  std::vector<int> all;
  for (const auto& d : drawn) all.insert(all.end(), d.begin(), d.end());
  std::sort(all.begin(), all.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(all, expected);
}

}  // namespace
