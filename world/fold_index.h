#pragma once
// The terrain continues without end as mirror images of the height grid:
// any column or row index is folded back into the grid.
#include <cstdint>

// c for 0 <= c < n; (-c) mod n for c < 0; n - 1 - (c mod n) for c >= n.
inline int FoldIndex(int c, int n) {
  if (n <= 0) return 0;
  if (c >= 0 && c < n) return c;
  if (c < 0) return static_cast<int>((-static_cast<int64_t>(c)) % n);
  return n - 1 - c % n;
}

// Like FoldIndex, but one step further in beyond the edges:
// (-c) mod n - 1 for c < 0, n - 2 - (c mod n) for c >= n; never below 0.
inline int FoldIndexInset(int c, int n) {
  if (n <= 0) return 0;
  if (c >= 0 && c < n) return c;
  int r = c < 0 ? static_cast<int>((-static_cast<int64_t>(c)) % n) - 1 : n - 2 - c % n;
  return r < 0 ? 0 : r;
}
