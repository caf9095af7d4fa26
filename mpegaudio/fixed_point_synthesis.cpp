// Polyphase synthesis in integers: the butterfly DCT of the float path with
// coefficients x 1024, and a 7-tap window (4 taps for the middle output).
// Products are formed in 64 bits so hostile sample values cannot overflow;
// ring values saturate at the 32-bit range.
#include "mpegaudio/fixed_point_local.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Turns slots of 64 subband values into PCM with integer arithmetic. For a slot, DctSlot writes N
// transform values into a ring at the current position, then WindowSlot weights older slots of
// that ring into N output samples, N being 32, 16 or 8 by rate reduction. Ring and position carry
// over between calls, so consecutive frames join. ResetFixedSynthesis must run before the first
// call, as it builds the tables, and again before N changes, as the ring length is 16 x N.
int32_t gFixedRing[2][512];
int32_t gFixedRingPos = 0;
int32_t gFixedDctCoefficients[31];
int32_t gFixedWindow[116];

namespace {

bool gPending = true;
int32_t gWindowD[512];  // the window expanded like the float one, zero outside the kept taps

// The coefficient sets lie end to end, 16 + 8 + 4 + 2 + 1 = 31 entries. L is half the block
// length: blocks of 8 ask for 4 and start at 24.
constexpr int CoefficientOffset(int L) { return L == 16 ? 0 : L == 8 ? 16 : L == 4 ? 24 : L == 2 ? 28 : 30; }

// Halves round away from zero on both sides: -2.5 becomes -3, where floor(v + 0.5) would give -2.
int32_t RoundAway(double v) { return static_cast<int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

inline int32_t Saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Folds a block of L values about its centre: sums fill the first half, scaled differences the
// second. The arrays must not overlap, since mirrored inputs are still read after outputs are
// written.
template <int N, int L>
inline void ButterflyPass(const int64_t* a, int64_t* b) {
    constexpr int half = L / 2;
    const int32_t* c = gFixedDctCoefficients + CoefficientOffset(half);
    for (int blk = 0; blk < N; blk += L)
        for (int i = 0; i < half; ++i) {
            const int64_t x = a[blk + i], y = a[blk + L - 1 - i];
            b[blk + i] = x + y;
            // The shift removes the 1024 scale and rounds down: with coefficient 724, a difference
            // of 100 gives 70 and -100 gives -71.
            b[blk + half + i] = ((x - y) * c[i]) >> 10;
        }
}

// Interleaves the halves again, with neighbours of the second half summed into the odd places. For
// L = 4, inputs p, q, r, s become p, r + s, q, s.
template <int N, int L>
inline void RecombinePass(const int64_t* in, int64_t* out) {
    constexpr int half = L / 2;
    for (int blk = 0; blk < N; blk += L) {
        for (int i = 0; i < half; ++i) out[blk + 2 * i] = in[blk + i];
        for (int i = 0; i < half - 1; ++i) out[blk + 2 * i + 1] = in[blk + half + i] + in[blk + half + i + 1];
        out[blk + L - 1] = in[blk + L - 1];
    }
}

// The recursion shortens the blocks, not the array: butterflies cover N values at lengths L down
// to 2, then recombination climbs from 4 back to L.
template <int N, int L>
inline void DctPasses(const int64_t* in, int64_t* out) {
    if constexpr (L == 2) {
        ButterflyPass<N, 2>(in, out);
    } else {
        int64_t b[N], t[N];
        ButterflyPass<N, L>(in, b);
        DctPasses<N, L / 2>(b, t);
        RecombinePass<N, L>(t, out);
    }
}

// Input forms of a slot of 64 values.
enum class Input { Contiguous, Even, Odd, Average };

template <int N, Input kind>
inline void DctSlot(const int32_t* in, int32_t* out) {
    constexpr int used = N == 16 ? 15 : N;  // subband 15 takes no part at half rate
    int64_t x[N] = {}, b[N], t[N], y[N];
    if constexpr (kind == Input::Average) {
        // The averaging folds into the first butterflies: halved sums, and
        // differences scaled by one more bit.
        int64_t pair[N] = {};
        for (int k = 0; k < used; ++k) pair[k] = static_cast<int64_t>(in[2 * k]) + in[2 * k + 1];
        constexpr int half = N / 2;
        const int32_t* c = gFixedDctCoefficients + CoefficientOffset(half);
        for (int i = 0; i < half; ++i) {
            b[i] = (pair[i] + pair[N - 1 - i]) >> 1;
            b[half + i] = ((pair[i] - pair[N - 1 - i]) * c[i]) >> 11;
        }
        // The first butterfly level is already done above, so the passes resume at N / 2 and the
        // outermost recombination follows here.
        DctPasses<N, N / 2>(b, t);
        RecombinePass<N, N>(t, y);
    } else {
        for (int k = 0; k < used; ++k)
            x[k] = kind == Input::Contiguous ? in[k] : kind == Input::Even ? in[2 * k] : in[2 * k + 1];
        DctPasses<N, N>(x, y);
    }
    for (int i = 0; i < N; ++i) out[i] = Saturate(y[i]);
}

// Window of the ring (newest slot at pos) into N samples at pcm[first + stride x i].
template <int N, bool eightBit>
inline void WindowSlot(const int32_t* ring, int32_t pos, void* pcm, int first, int stride) {
    // A reduced rate steps through the full window: N = 8 reads columns 0, 4, 8 and 12 for its
    // first four outputs.
    constexpr int s = 32 / N;
    constexpr int mask = 16 * N - 1;
    constexpr int half = N / 2;
    int64_t acc[N] = {};
    // Only slot pairs 1..5 hold kept taps.
    for (int k = 1; k <= 5; ++k) {
        // The position is a multiple of N, so masking a slot's start is enough; its N values
        // cannot cross the ring's end. For N = 32, pos = 480 and k = 1, the start is 544 & 511 =
        // 32.
        const int32_t* y0 = ring + ((pos + 2 * k * N) & mask);
        const int32_t* y1 = ring + ((pos + (2 * k + 1) * N) & mask);
        const int32_t* d = gWindowD + 64 * k;
        for (int j = 0; j < half; ++j)
            acc[j] += static_cast<int64_t>(d[s * j]) * y0[half + j] - static_cast<int64_t>(d[32 + s * j]) * y1[half - j];
        // Pair 1 matters for this output alone; the other taps read from it are zero.
        acc[half] -= static_cast<int64_t>(d[48]) * y1[0];
        for (int q = 1; q < half; ++q)
            acc[half + q] -= static_cast<int64_t>(d[16 + s * q]) * y0[N - q] + static_cast<int64_t>(d[48 + s * q]) * y1[q];
    }
    if constexpr (eightBit) {
        uint8_t* out = static_cast<uint8_t*>(pcm) + first;
        for (int i = 0; i < N; ++i) out[stride * i] = FixedTo8(acc[i]);
    } else {
        int16_t* out = static_cast<int16_t*>(pcm) + first;
        for (int i = 0; i < N; ++i) out[stride * i] = FixedTo16(acc[i]);
    }
}

// Variant 0 mono stream, 1 both, 2 average, 3 left, 4 right.
template <int N, bool eightBit, int variant>
void FixedSynthesis(const int32_t* samples, void* pcm, int32_t slots) {
    int32_t pos = gFixedRingPos;
    int first = 0;
    for (int t = 0; t < slots; ++t, samples += 64) {
        if constexpr (variant == 1) {
            DctSlot<N, Input::Even>(samples, gFixedRing[0] + pos);
            DctSlot<N, Input::Odd>(samples, gFixedRing[1] + pos);
            WindowSlot<N, eightBit>(gFixedRing[0], pos, pcm, first, 2);
            WindowSlot<N, eightBit>(gFixedRing[1], pos, pcm, first + 1, 2);
            first += 2 * N;
        } else {
            constexpr Input kind = variant == 0   ? Input::Contiguous
                                   : variant == 2 ? Input::Average
                                   : variant == 3 ? Input::Even
                                                  : Input::Odd;
            DctSlot<N, kind>(samples, gFixedRing[0] + pos);
            WindowSlot<N, eightBit>(gFixedRing[0], pos, pcm, first, 1);
            first += N;
        }
        // Stepping backwards leaves the previous slot at pos + N, the age order WindowSlot relies
        // on. For N = 32 the position runs 0, 480, 448.
        pos = (pos - N) & (16 * N - 1);
    }
    gFixedRingPos = pos;
}

}  // namespace

// The tables are built on the first call only; the ring and position are cleared on each call, so
// an earlier stream does not ring on into the next.
void ResetFixedSynthesis() {
    if (gPending) {
        int at = 0;
        for (int L = 16; L >= 1; L /= 2)
            for (int i = 0; i < L; ++i)
                gFixedDctCoefficients[at++] =
                    static_cast<int32_t>(std::floor(1024.0 * 0.5 / std::cos((2 * i + 1) * M_PI / (4.0 * L)) + 0.5));
        // The kept taps: positions 5..11 of each row, and the middle output's 257..260.
        at = 0;
        for (int j = 0; j < 16; ++j)
            for (int m = 5; m <= 11; ++m) gFixedWindow[at++] = RoundAway(gSynthesisWindow[16 * j + m] / 64.0);
        for (int k = 1; k <= 4; ++k) gFixedWindow[at++] = RoundAway(gSynthesisWindow[256 + k] / 64.0);
        std::memset(gWindowD, 0, sizeof gWindowD);
        for (int j = 0; j < 16; ++j)
            for (int m = 5; m <= 11; ++m) gWindowD[j + 32 * m] = gFixedWindow[7 * j + (m - 5)];
        for (int k = 1; k <= 4; ++k) gWindowD[48 + 64 * k] = -gFixedWindow[112 + k - 1];
        // A mirrored entry takes its value from a given one, so the loop order does not matter:
        // 180 is column 20 and reads 332, which is column 12 of row 10.
        for (int i = 1; i < 512; ++i) {
            const bool given = (i % 32) < 16 || (i % 64) == 48;
            if (!given) gWindowD[i] = -gWindowD[512 - i];
        }
        gPending = false;
    }
    gFixedRingPos = 0;
    std::memset(gFixedRing, 0, sizeof gFixedRing);
}

#define SKY_FIXED_BLOCK(N, E)                                                                                  \
    FixedSynthesis<N, E, 0>, FixedSynthesis<N, E, 1>, FixedSynthesis<N, E, 2>, FixedSynthesis<N, E, 3>,        \
        FixedSynthesis<N, E, 4>
// The order must match Layer12SynthesisIndex: 8-bit, 16 points, left is 3 + 5 x (1 + 3) = 23.
const FixedSynthesisRoutine gFixedSynthesisTable[30] = {
    SKY_FIXED_BLOCK(32, false), SKY_FIXED_BLOCK(16, false), SKY_FIXED_BLOCK(8, false),
    SKY_FIXED_BLOCK(32, true),  SKY_FIXED_BLOCK(16, true),  SKY_FIXED_BLOCK(8, true),
};
#undef SKY_FIXED_BLOCK
