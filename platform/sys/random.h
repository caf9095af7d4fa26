#pragma once
#include <cstdint>

namespace plat {

// The one pseudo-random sequence shared by the scene code: results 0..kRandMax,
// reseeded by SeedRand; the sequence after SeedRand(1) equals the one at start.
constexpr int kRandMax = 32767;
int Rand();
void SeedRand(uint32_t seed);

}  // namespace plat
