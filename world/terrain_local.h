#pragma once
// Helpers shared by the terrain engine's own files.
#include <cstdint>
#include <limits>

// A float to an integer type, truncated toward zero and held inside the
// type's range (NaN gives 0): huge eyes or odd scales never overflow.
template <typename T>
T SaturatingTrunc(double v) {
  if (!(v == v)) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
  if (v <= lo) return std::numeric_limits<T>::min();
  if (v >= hi) return std::numeric_limits<T>::max();
  return static_cast<T>(v);
}

// Entry i = max(0, trunc(sqrt(scale i)) - 10), for i < size.
void FillDistanceTable(uint16_t* table, uint32_t size, double scale);
