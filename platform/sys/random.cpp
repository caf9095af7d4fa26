#include "platform/sys/random.h"

#include <atomic>

namespace plat {

namespace {

// A 64-bit linear congruential generator; the result is taken from the high
// bits, which are the well-mixed ones. One state for the whole program, so a
// seed reproduces the scene's choices no matter which code draws.
constexpr uint64_t kMultiplier = 6364136223846793005ull;
constexpr uint64_t kIncrement = 1442695040888963407ull;

constexpr uint64_t StateForSeed(uint32_t seed) {
  // Spread the seed over the state so that neighbouring seeds start apart.
  uint64_t z = static_cast<uint64_t>(seed) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The sequence at start is the one seed 1 gives, as with the C runtime.
std::atomic<uint64_t> gRandState{StateForSeed(1)};

}  // namespace

int Rand() {
  uint64_t old = gRandState.load(std::memory_order_relaxed);
  uint64_t next;
  // Threads that draw at once each get a distinct step of the one sequence.
  do {
    next = old * kMultiplier + kIncrement;
  } while (!gRandState.compare_exchange_weak(old, next, std::memory_order_relaxed));
  return static_cast<int>((next >> 48) & static_cast<uint64_t>(kRandMax));
}

void SeedRand(uint32_t seed) {
  gRandState.store(StateForSeed(seed), std::memory_order_relaxed);
}

}  // namespace plat
