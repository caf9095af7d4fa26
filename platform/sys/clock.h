#pragma once
#include <cstdint>
#include <functional>

namespace plat {

// Milliseconds since an arbitrary start; wraps at 2^32 like the classic tick counter.
uint32_t TickCount();

// Tests replace the clock's source (nullptr restores the real one).
void SetTickSourceForTesting(std::function<uint32_t()> source);

// Seconds since 1970, for seeding.
int64_t UnixTimeNow();

}  // namespace plat
