#pragma once
// The heading of a direction on the ground plane.

// The angle in [0, 2 pi) of the vector (x, z) of the given length, measured
// from +x toward +z. Lengths a little larger than the vector's own keep the
// angle away from the poles of asin.
float HeadingOf(float x, float z, float length);
