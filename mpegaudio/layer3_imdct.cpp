// The DCT-IV kernels inside the layer III IMDCTs (18 points for long
// blocks, 6 for each short window), computed through a half-length complex
// DFT: a pre-twiddle folds the real input into M = N / 2 complex values, a
// 9-point DFT (two passes of 3-point DFTs) or a single 3-point DFT
// transforms them, and a post-twiddle unfolds the result. About a third of
// the multiplies of the direct N x N sum, with the same result within
// single-precision rounding. Both kernels also run on four subbands at once,
// one to a lane.
#include "mpegaudio/layer3_local.h"
#include "mpegaudio/quad.h"

#include <cmath>

namespace {

struct Complex {
    float re, im;
};

// A complex value whose parts are V (one float or four lanes).
template <class V>
struct ComplexOf {
    V re, im;
};

template <class V>
[[gnu::always_inline]] inline ComplexOf<V> Mul(const ComplexOf<V>& a, Complex b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// X_k = a + b W^k + c W^2k with W = exp(-2 pi i / 3).
template <class V>
[[gnu::always_inline]] inline void Dft3(const ComplexOf<V>& a, const ComplexOf<V>& b, const ComplexOf<V>& c, ComplexOf<V>& x0,
                 ComplexOf<V>& x1, ComplexOf<V>& x2) {
    constexpr float kSin60 = 0.866025403784438646f;
    const V sre = b.re + c.re, sim = b.im + c.im;
    const V dre = b.re - c.re, dim = b.im - c.im;
    const V mre = a.re - sre * 0.5f, mim = a.im - sim * 0.5f;
    x0 = {a.re + sre, a.im + sim};
    x1 = {mre + dim * kSin60, mim - dre * kSin60};
    x2 = {mre - dim * kSin60, mim + dre * kSin60};
}

template <int M>
struct DctIVTwiddles {
    Complex pre[M];   // exp(-i pi (4m + 1) / 4N)
    Complex post[M];  // exp(-i pi k / N)
};

template <int M>
DctIVTwiddles<M> MakeTwiddles() {
    constexpr int N = 2 * M;
    DctIVTwiddles<M> t{};
    for (int m = 0; m < M; ++m) {
        const double a = -M_PI * (4 * m + 1) / (4.0 * N);
        t.pre[m] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
        const double b = -M_PI * m / N;
        t.post[m] = {static_cast<float>(std::cos(b)), static_cast<float>(std::sin(b))};
    }
    return t;
}

const DctIVTwiddles<9> kTwiddles18 = MakeTwiddles<9>();
const DctIVTwiddles<3> kTwiddles6 = MakeTwiddles<3>();

template <int M>
const DctIVTwiddles<M>& Twiddles() {
    if constexpr (M == 9) return kTwiddles18;
    else return kTwiddles6;
}

// W9^(m2 k1) for the middle pass of the 9-point DFT.
struct Dft9Twiddles {
    Complex w[3][3];
    Dft9Twiddles() {
        for (int m2 = 0; m2 < 3; ++m2)
            for (int k1 = 0; k1 < 3; ++k1) {
                const double a = -2.0 * M_PI * m2 * k1 / 9.0;
                w[m2][k1] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
            }
    }
};
const Dft9Twiddles kDft9;

// 9-point DFT as 3 x 3: DFTs down the columns m = 3 m1 + m2, twiddles, then
// DFTs across, giving Z[k1 + 3 k2].
template <class V>
[[gnu::always_inline]] inline void Dft9(const ComplexOf<V>* z, ComplexOf<V>* out) {
    ComplexOf<V> a[3][3];
    for (int m2 = 0; m2 < 3; ++m2) {
        Dft3(z[m2], z[m2 + 3], z[m2 + 6], a[m2][0], a[m2][1], a[m2][2]);
        if (m2 == 0) continue;
        for (int k1 = 1; k1 < 3; ++k1) a[m2][k1] = Mul(a[m2][k1], kDft9.w[m2][k1]);
    }
    for (int k1 = 0; k1 < 3; ++k1) Dft3(a[0][k1], a[1][k1], a[2][k1], out[k1], out[k1 + 3], out[k1 + 6]);
}

template <int M, class V>
[[gnu::always_inline]] inline void DctIV(const V* in, int stride, V* out) {
    constexpr int N = 2 * M;
    const DctIVTwiddles<M>& tw = Twiddles<M>();
    ComplexOf<V> z[M], spectrum[M];
    for (int m = 0; m < M; ++m)
        z[m] = Mul(ComplexOf<V>{in[stride * (2 * m)], in[stride * (N - 1 - 2 * m)]}, tw.pre[m]);
    if constexpr (M == 9) Dft9(z, spectrum);
    else Dft3(z[0], z[1], z[2], spectrum[0], spectrum[1], spectrum[2]);
    for (int k = 0; k < M; ++k) {
        const ComplexOf<V> u = Mul(spectrum[k], tw.post[k]);
        out[2 * k] = u.re;
        out[N - 1 - 2 * k] = -u.im;
    }
}

}  // namespace

void Layer3DctIV18(const float* in, float* out) { DctIV<9>(in, 1, out); }

void Layer3DctIV18x4(const Quad* in, Quad* out) { DctIV<9>(in, 1, out); }

void Layer3DctIV6(const float* in, int32_t stride, float* out) { DctIV<3>(in, stride, out); }

void Layer3DctIV6x4(const Quad* in, Quad* out) { DctIV<3>(in, 1, out); }
