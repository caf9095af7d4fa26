#pragma once
// Formation patterns: where the members of a group fly while travelling.
// Each call lays the members out in one of four patterns (two columns, a
// triangle, a circle, arcs of five) in a slowly turning frame around the
// aim point, at a random height band; the pattern, the spread and the frame
// change as the calls go by. The state is one set for the whole program,
// shared by every group. Window thread only.
#include <cstdint>

class SceneUnit;

// Spacing between neighbours in a pattern.
constexpr float kPatternSpacing = 50.0f;

extern int32_t gPatternCallCount;  // calls since the last pattern change
extern int32_t gPatternSpread;     // 1: position jitter and the high height band
extern int32_t gPatternShape;      // current pattern 0 to 3
extern int32_t gPatternCycles;     // completed rounds of the four patterns
extern float gPatternAngleA;       // kept in [0, 2 pi]
extern float gPatternAngleB;
extern float gPatternAngleC;       // nothing turns it
// gFormationSpreadHeight (world/terrain_engine.h) is the spread's height band.

// Writes the target points of the first n units around the aim point (x, z);
// y is not used. Advances the state and draws three random numbers even
// when n is 0. Null entries are passed over.
void ArrangeFormationTargets(float x, float y, float z, SceneUnit* const* units, int n);
// The state back to its start values (tests).
void ResetFormationPatterns();
