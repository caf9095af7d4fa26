// Polyphase synthesis: a fast DCT per slot into a ring of the last 16 slots,
// then the windowed sum into PCM. One routine per output variant, chosen at
// init, so the inner loops never test the output format.
#include "mpegaudio/mpeg_local.h"

#include <bit>
#include <cmath>
#include <cstring>

float gSynthesisRing[2][1024];
int32_t gSynthesisPos[2];
float gDctCoefficients[31];

namespace {
bool gDctPending = true;
float gWindowD[512];  // the full 512-entry window, expanded once
// The 32-point window rearranged for WindowSlot32, which keeps every slot
// twice, forwards (S) and backwards (R[i] = S[31 - i]), so that each of its
// products reads ring values and coefficients forwards. For slot pair k,
// even = slot 2k and odd = slot 2k + 1:
//   out[j]      = sum over k of  gWinLowEven[k][j] x even S[16 + j] + gWinLowOdd[k][j] x odd R[15 + j]
//   out[16 + j] = sum over k of gWinHighEven[k][j] x even R[j - 1]  + gWinHighOdd[k][j] x odd S[j]
alignas(16) float gWinLowEven[8][16];   //  D[64k + j]
alignas(16) float gWinLowOdd[8][16];    // -D[64k + 32 + j]
alignas(16) float gWinHighEven[8][16];  // -D[64k + 16 + j], 0 at j = 0
alignas(16) float gWinHighOdd[8][16];   // -D[64k + 48 + j]
}

// Synthesis window coefficients x 65536, rows of 16 then the 8 entries of the
// 48 + 64k positions. Signs as the standard window has them; with the opposite
// signs every output sample would come out inverted.
const int32_t gSynthesisWindow[264] = {
    0, -29, 213, -459, 2037, -5153, 6574, -37489, 75038, 37489, 6574, 5153, 2037, 459, 213, 29,
    -1, -31, 218, -519, 2000, -5517, 5959, -39336, 74992, 35640, 7134, 4788, 2063, 401, 208, 26,
    -1, -35, 222, -581, 1952, -5879, 5288, -41176, 74856, 33791, 7640, 4425, 2080, 347, 202, 24,
    -1, -38, 225, -645, 1893, -6237, 4561, -43006, 74630, 31947, 8092, 4063, 2087, 294, 196, 21,
    -1, -41, 227, -711, 1822, -6589, 3776, -44821, 74313, 30112, 8492, 3705, 2085, 244, 190, 19,
    -1, -45, 228, -779, 1739, -6935, 2935, -46617, 73908, 28289, 8840, 3351, 2075, 197, 183, 17,
    -1, -49, 228, -848, 1644, -7271, 2037, -48390, 73415, 26482, 9139, 3004, 2057, 153, 176, 16,
    -2, -53, 227, -919, 1535, -7597, 1082, -50137, 72835, 24694, 9389, 2663, 2032, 111, 169, 14,
    -2, -58, 224, -991, 1414, -7910, 70, -51853, 72169, 22929, 9592, 2330, 2001, 72, 161, 13,
    -2, -63, 221, -1064, 1280, -8209, -998, -53534, 71420, 21189, 9750, 2006, 1962, 36, 154, 11,
    -2, -68, 215, -1137, 1131, -8491, -2122, -55178, 70590, 19478, 9863, 1692, 1919, 2, 147, 10,
    -3, -73, 208, -1210, 970, -8755, -3300, -56778, 69679, 17799, 9935, 1388, 1870, -29, 139, 9,
    -3, -79, 200, -1283, 794, -8998, -4533, -58333, 68692, 16155, 9966, 1095, 1817, -57, 132, 8,
    -4, -85, 189, -1356, 605, -9219, -5818, -59838, 67629, 14548, 9959, 814, 1759, -83, 125, 7,
    -4, -91, 177, -1428, 402, -9416, -7154, -61289, 66494, 12980, 9916, 545, 1698, -106, 117, 7,
    -5, -97, 163, -1498, 185, -9585, -8540, -62684, 65290, 11455, 9838, 288, 1634, -127, 111, 6,
    104, 1567, 9727, 64019, -9975, -45, 146, -5,
};

void ResetSynthesis() {
    if (gDctPending) {
        int at = 0;
        for (int L = 16; L >= 1; L /= 2)
            for (int i = 0; i < L; ++i)
                gDctCoefficients[at++] =
                    static_cast<float>(0.5 / std::cos((2 * i + 1) * M_PI / (4.0 * L)));
        for (int j = 0; j < 16; ++j)
            for (int m = 0; m < 16; ++m)
                gWindowD[j + 32 * m] = gSynthesisWindow[16 * j + m] / 65536.0f;
        for (int k = 0; k < 8; ++k) gWindowD[48 + 64 * k] = -gSynthesisWindow[256 + k] / 65536.0f;
        for (int i = 1; i < 512; ++i) {
            const bool given = (i % 32) < 16 || (i % 64) == 48;
            if (!given) gWindowD[i] = -gWindowD[512 - i];
        }
        for (int k = 0; k < 8; ++k) {
            const float* d = gWindowD + 64 * k;
            for (int j = 0; j < 16; ++j) {
                gWinLowEven[k][j] = d[j];
                gWinLowOdd[k][j] = -d[32 + j];
                gWinHighEven[k][j] = j == 0 ? 0.0f : -d[16 + j];
                gWinHighOdd[k][j] = -d[48 + j];
            }
        }
        gDctPending = false;
    }
    gSynthesisPos[0] = gSynthesisPos[1] = 0;
    std::memset(gSynthesisRing, 0, sizeof gSynthesisRing);
}

namespace {

// Offsets of c_L in gDctCoefficients for L = 16, 8, 4, 2, 1.
constexpr int CoefficientOffset(int L) {
    return L == 16 ? 0 : L == 8 ? 16 : L == 4 ? 24 : L == 2 ? 28 : 30;
}

// The DCT of N values, stage by stage. Each butterfly stage splits every
// block of L values into sums and scaled differences (L = N, N / 2, ..., 2);
// each recombination stage then merges the transformed halves of every block
// back together (L = 4, ..., N). A stage is one loop over the whole slot, so
// the compiler turns it into vector operations without gathering values from
// several slots first.
template <int N, int L>
inline void ButterflyStage(const float* x, float* t) {
    constexpr int half = L / 2;
    const float* c = gDctCoefficients + CoefficientOffset(half);
    for (int b = 0; b < N; b += L)
        for (int i = 0; i < half; ++i) {
            t[b + i] = x[b + i] + x[b + L - 1 - i];
            t[b + half + i] = (x[b + i] - x[b + L - 1 - i]) * c[i];
        }
}

template <int N, int L>
inline void RecombineStage(const float* t, float* x) {
    constexpr int half = L / 2;
    for (int b = 0; b < N; b += L) {
        for (int i = 0; i < half; ++i) x[b + 2 * i] = t[b + i];
        for (int i = 0; i < half - 1; ++i) x[b + 2 * i + 1] = t[b + half + i] + t[b + half + i + 1];
        x[b + L - 1] = t[b + L - 1];
    }
}

// The stages of block size L and below on x (y is scratch); the result is in x.
template <int N, int L>
inline void DctStages(float* x, float* y) {
    if constexpr (L == 2) {
        const float c = gDctCoefficients[CoefficientOffset(1)];
        for (int b = 0; b < N; b += 2) {
            const float s = x[b] + x[b + 1], d = (x[b] - x[b + 1]) * c;
            x[b] = s;
            x[b + 1] = d;
        }
    } else {
        ButterflyStage<N, L>(x, y);
        DctStages<N, L / 2>(y, x);
        RecombineStage<N, L>(y, x);
    }
}

template <int N>
inline void FastDct(const float* in, float* out) {
    alignas(16) float x[N], y[N];
    ButterflyStage<N, N>(in, x);
    DctStages<N, N / 2>(x, y);
    RecombineStage<N, N>(x, out);
}

}  // namespace

void FastDct32(const float* in, float* out) { FastDct<32>(in, out); }

void FastDct16(const float* in, float* out) {
    float t[16];
    for (int i = 0; i < 15; ++i) t[i] = in[i];
    t[15] = 0.0f;  // subband 15 does not take part at half rate
    FastDct<16>(t, out);
}
void FastDct8(const float* in, float* out) { FastDct<8>(in, out); }

namespace {

// Input kinds of a slot: contiguous (with the equaliser at 32 points),
// one channel of an interleaved slot, or the average of both channels.
enum class Input { Contiguous, Even, Odd, Average };

// The N inputs of a slot's DCT: the slot itself when it can be used as it
// is, else gathered (and equalised) into `scratch`.
template <int N, Input kind, bool equalize>
inline const float* PrepareSlot(const float* in, float* scratch) {
    constexpr int used = N == 16 ? 15 : N;
    if constexpr (N == 16) scratch[15] = 0.0f;  // subband 15 does not take part at half rate
    if constexpr (kind == Input::Contiguous) {
        if constexpr (equalize) {
            RefreshEqualizerView();
            if (gEqualizerView.enabled) {
                for (int k = 0; k < 32; ++k) scratch[k] = in[k] * gEqualizerView.gains[k];
                return scratch;
            }
        }
        if constexpr (N == 32) return in;
        for (int k = 0; k < used; ++k) scratch[k] = in[k];
    } else if constexpr (kind == Input::Even) {
        for (int k = 0; k < used; ++k) scratch[k] = in[2 * k];
    } else if constexpr (kind == Input::Odd) {
        for (int k = 0; k < used; ++k) scratch[k] = in[2 * k + 1];
    } else {
        for (int k = 0; k < used; ++k) scratch[k] = (in[2 * k] + in[2 * k + 1]) * 0.5f;
    }
    return scratch;
}

// Transforms a slot into the ring as its newest slot, at pos. The 32-point
// ring keeps each slot forwards and then backwards (64 values a slot, see
// WindowSlot32); the smaller rings keep it once.
template <int N, Input kind, bool equalize>
inline void PushSlot(const float* in, float* ring, int32_t pos) {
    alignas(16) float t[32];
    const float* x = PrepareSlot<N, kind, equalize>(in, t);
    if constexpr (N == 32) {
        float* slot = ring + 2 * pos;
        FastDct32(x, slot);
        for (int i = 0; i < 32; ++i) slot[32 + i] = slot[31 - i];
    } else if constexpr (N == 16) {
        FastDct<16>(x, ring + pos);
    } else {
        FastDct8(x, ring + pos);
    }
}

// Converts a slot's sums to 16-bit values: rounded to the nearest integer
// (ties to even) and clamped.
template <int N>
inline void ToPcm16(const float* acc, int32_t* out) {
    // Adding 1.5 x 2^23 to a value of magnitude below 2^22 rounds it to an
    // integer, ties to even, which then stands in the low bits of the sum's
    // representation. Each step is its own loop so that every one becomes
    // vector compares, selects and adds.
    constexpr float kRound = 12582912.0f;
    constexpr int32_t kRoundBits = 0x4B400000;
    float v[N];
    for (int i = 0; i < N; ++i) v[i] = acc[i] > -32768.0f ? acc[i] : -32768.0f;  // NaN too
    for (int i = 0; i < N; ++i) v[i] = v[i] < 32767.0f ? v[i] : 32767.0f;
    for (int i = 0; i < N; ++i) out[i] = std::bit_cast<int32_t>(v[i] + kRound) - kRoundBits;
}

template <int N, bool eightBit, int stride>
inline void Store(const float* acc, void* pcm, int first) {
    alignas(16) int32_t q[N];
    ToPcm16<N>(acc, q);
    if constexpr (eightBit) {
        uint8_t* out = static_cast<uint8_t*>(pcm) + first;
        for (int i = 0; i < N; ++i) out[stride * i] = static_cast<uint8_t>((q[i] + 32768) >> 8);
    } else {
        int16_t* out = static_cast<int16_t*>(pcm) + first;
        for (int i = 0; i < N; ++i) out[stride * i] = static_cast<int16_t>(q[i]);
    }
}

// Windows the ring (newest slot at pos) into N samples at pcm[first + stride x i].
template <int N, bool eightBit, int stride>
inline void WindowSlot(const float* ring, int32_t pos, void* pcm, int first) {
    constexpr int s = 32 / N;
    constexpr int mask = 16 * N - 1;
    constexpr int half = N / 2;
    float acc[N];
    for (int i = 0; i < N; ++i) acc[i] = 0.0f;
    const float* D = gWindowD;
    for (int k = 0; k < 8; ++k) {
        const float* y0 = ring + ((pos + 2 * k * N) & mask);
        const float* y1 = ring + ((pos + (2 * k + 1) * N) & mask);
        const float* d = D + 64 * k;
        for (int j = 0; j < half; ++j)
            acc[j] += d[s * j] * y0[half + j] - d[32 + s * j] * y1[half - j];
        acc[half] -= d[48] * y1[0];
        for (int q = 1; q < half; ++q)
            acc[half + q] -= d[16 + s * q] * y0[N - q] + d[48 + s * q] * y1[q];
    }
    Store<N, eightBit, stride>(acc, pcm, first);
}

// The 32-point windowing of WindowSlot, regrouped so that both halves of the
// output are forward sums over forward runs of the ring (the slot pairs' sums
// in the table comment above). At j = 0 the even slot's R[-1] is its own
// S[31], under a zero coefficient.
template <bool eightBit, int stride>
inline void WindowSlot32(const float* ring, int32_t pos, void* pcm, int first) {
    alignas(16) float low[16] = {}, high[16] = {};
    for (int k = 0; k < 8; ++k) {
        const float* even = ring + 2 * ((pos + 64 * k) & 511);
        const float* odd = ring + 2 * ((pos + 64 * k + 32) & 511);
        const float *a = gWinLowEven[k], *b = gWinLowOdd[k], *c = gWinHighEven[k], *d = gWinHighOdd[k];
        for (int j = 0; j < 16; ++j) {
            low[j] += a[j] * even[16 + j];
            low[j] += b[j] * odd[32 + 15 + j];
            high[j] += c[j] * even[32 - 1 + j];
            high[j] += d[j] * odd[j];
        }
    }
    alignas(16) float acc[32];
    for (int j = 0; j < 16; ++j) {
        acc[j] = low[j];
        acc[16 + j] = high[j];
    }
    Store<32, eightBit, stride>(acc, pcm, first);
}

// Windows the newest slot at pos with the routine for N points.
template <int N, bool eightBit, int stride>
inline void Window(const float* ring, int32_t pos, void* pcm, int first) {
    if constexpr (N == 32) WindowSlot32<eightBit, stride>(ring, pos, pcm, first);
    else WindowSlot<N, eightBit, stride>(ring, pos, pcm, first);
}

template <int N, bool eightBit, bool twoChannels>
void Layer3Synthesis(const float* samples, void* pcm, int32_t channel) {
    const int ringIndex = twoChannels ? channel : 0;
    float* ring = gSynthesisRing[ringIndex];
    int32_t pos = gSynthesisPos[ringIndex];
    constexpr int stride = twoChannels ? 2 : 1;
    int first = twoChannels ? channel : 0;
    for (int t = 0; t < 18; ++t) {
        PushSlot<N, Input::Contiguous, N == 32>(samples + 32 * t, ring, pos);
        Window<N, eightBit, stride>(ring, pos, pcm, first);
        pos = (pos - N) & (16 * N - 1);
        first += N * stride;
    }
    gSynthesisPos[ringIndex] = pos;
}

// Layers I and II: variant 0 mono stream, 1 both, 2 average, 3 left, 4 right.
template <int N, bool eightBit, int variant>
void FrameSynthesis(const float* samples, void* pcm, int32_t slots) {
    int32_t pos = gSynthesisPos[0];
    int first = 0;
    constexpr Input kind = variant == 0   ? Input::Contiguous
                           : variant == 2 ? Input::Average
                           : variant == 3 ? Input::Even
                                          : Input::Odd;
    for (int t = 0; t < slots; ++t, samples += 64) {
        if constexpr (variant == 1) {
            // Both channels apart in one pass, which becomes vector shuffles.
            alignas(16) float left[32], right[32];
            for (int k = 0; k < 32; ++k) {
                left[k] = samples[2 * k];
                right[k] = samples[2 * k + 1];
            }
            PushSlot<N, Input::Contiguous, false>(left, gSynthesisRing[0], pos);
            Window<N, eightBit, 2>(gSynthesisRing[0], pos, pcm, first);
            PushSlot<N, Input::Contiguous, false>(right, gSynthesisRing[1], pos);
            Window<N, eightBit, 2>(gSynthesisRing[1], pos, pcm, first + 1);
            first += 2 * N;
        } else {
            PushSlot<N, kind, variant == 0 && N == 32>(samples, gSynthesisRing[0], pos);
            Window<N, eightBit, 1>(gSynthesisRing[0], pos, pcm, first);
            first += N;
        }
        pos = (pos - N) & (16 * N - 1);
    }
    gSynthesisPos[0] = pos;
}

}  // namespace

#define SKY_FRAME_BLOCK(N, E)                                                          \
    FrameSynthesis<N, E, 0>, FrameSynthesis<N, E, 1>, FrameSynthesis<N, E, 2>,         \
        FrameSynthesis<N, E, 3>, FrameSynthesis<N, E, 4>
const MpegSynthesisRoutine gMpegSynthesisTable[30] = {
    SKY_FRAME_BLOCK(32, false), SKY_FRAME_BLOCK(16, false), SKY_FRAME_BLOCK(8, false),
    SKY_FRAME_BLOCK(32, true),  SKY_FRAME_BLOCK(16, true),  SKY_FRAME_BLOCK(8, true),
};
#undef SKY_FRAME_BLOCK

const Layer3SynthesisRoutine gLayer3SynthesisTable[12] = {
    Layer3Synthesis<32, false, false>, Layer3Synthesis<32, false, true>,
    Layer3Synthesis<16, false, false>, Layer3Synthesis<16, false, true>,
    Layer3Synthesis<8, false, false>,  Layer3Synthesis<8, false, true>,
    Layer3Synthesis<32, true, false>,  Layer3Synthesis<32, true, true>,
    Layer3Synthesis<16, true, false>,  Layer3Synthesis<16, true, true>,
    Layer3Synthesis<8, true, false>,   Layer3Synthesis<8, true, true>,
};

MpegSynthesisRoutine gMpegSynthesisRoutine = FrameSynthesis<32, false, 0>;
Layer3SynthesisRoutine gLayer3SynthesisRoutine = Layer3Synthesis<32, false, true>;
