#include "platform/sys/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>

namespace plat {

namespace {

// The hook is only ever set by tests, so the common path is one relaxed load.
std::atomic<bool> gTickHooked{false};
std::mutex gTickHookMutex;
std::function<uint32_t()> gTickHook;

uint32_t RealTickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Truncation to 32 bits is the point: callers compare ticks by unsigned
  // difference, which stays right across the wrap every 49.7 days.
  const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                      static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

}  // namespace

uint32_t TickCount() {
  if (gTickHooked.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(gTickHookMutex);
    if (gTickHook) return gTickHook();
  }
  return RealTickCount();
}

void SetTickSourceForTesting(std::function<uint32_t()> source) {
  std::lock_guard<std::mutex> lock(gTickHookMutex);
  gTickHook = std::move(source);
  gTickHooked.store(static_cast<bool>(gTickHook), std::memory_order_release);
}

int64_t UnixTimeNow() {
  return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace plat
