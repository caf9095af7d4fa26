// Four floats side by side. Kernels written over a value type run on one
// value (float) or on four independent ones at once (Quad) with the same
// operations lane by lane; the plain loops over the lanes let the compiler
// map each operation to one vector instruction on any target that has them.
#pragma once

struct alignas(16) Quad {
    float v[4];
};

inline Quad operator+(const Quad& a, const Quad& b) {
    Quad r;
    for (int l = 0; l < 4; ++l) r.v[l] = a.v[l] + b.v[l];
    return r;
}
inline Quad operator-(const Quad& a, const Quad& b) {
    Quad r;
    for (int l = 0; l < 4; ++l) r.v[l] = a.v[l] - b.v[l];
    return r;
}
inline Quad operator-(const Quad& a) {
    Quad r;
    for (int l = 0; l < 4; ++l) r.v[l] = -a.v[l];
    return r;
}
inline Quad operator*(const Quad& a, float c) {
    Quad r;
    for (int l = 0; l < 4; ++l) r.v[l] = a.v[l] * c;
    return r;
}
inline Quad operator*(const Quad& a, const Quad& b) {
    Quad r;
    for (int l = 0; l < 4; ++l) r.v[l] = a.v[l] * b.v[l];
    return r;
}
