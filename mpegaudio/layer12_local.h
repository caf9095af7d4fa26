// Layers I and II: allocation tables, configuration and the frame parser,
// written once over the sample arithmetic so the floating-point decoder and
// the fixed-point decoder share the bitstream logic but keep separate state.
#pragma once

#include "mpegaudio/mpeg_local.h"

#include <cstdint>
#include <cstring>

// ---- tables (layer2_tables.cpp) ----
constexpr int32_t kLayer2ClassCount = 18;  // class 0 = no allocation
extern const int32_t kLayer2Steps[kLayer2ClassCount];
extern const int32_t kLayer2TripleBits[kLayer2ClassCount];
extern const int32_t kLayer2SampleBits[kLayer2ClassCount];  // 0 for the grouped classes
extern const int32_t kLayer1SampleBits[16];

struct Layer2AllocationTable {
    int32_t count[4];  // subbands per group
    int32_t width[4];  // allocation field bits
    uint8_t map[4][16];
};
extern const Layer2AllocationTable kLayer2AllocationTables[5];
// Table for an MPEG-1 stream, or -1 when the standard forbids the combination.
int32_t ChooseLayer2Table(int32_t id, int32_t mode, int32_t sampleRateIndex, int32_t bitrateIndex);
// Bound in entries by [mode][modeExtension].
extern const int32_t kJointStereoBound[4][4];

// Grouping tables: digits of a 5-, 7- or 10-bit group code.
extern int8_t gGroup3[32][3];
extern int8_t gGroup5[128][3];
extern int16_t gGroup9[1024][3];
void BuildGroupingTables();

// Dispatch codes (layer II; layer I uses 15/30/31 for shared/end/limit).
constexpr int32_t kL2Shared = 18, kL2End = 36, kL2Limit = 37;
constexpr int32_t kL1Shared = 15, kL1End = 30, kL1Limit = 31;
constexpr int32_t kMaxEntries = 64;

// What an init decides for the frames that follow.
struct Layer12Config {
    int32_t groupCount[4];  // in entries
    int32_t groupWidth[4];
    uint8_t groupMap[4][16];
    int32_t entryCount;
    int32_t bandLimit;  // entries
    int32_t frameBytes;
    int32_t pcmBytes;
    bool stereo;
};

// Shared argument handling of the layer I and II inits; false on refusal.
// Fills everything in `config` and `format` except the synthesis choice.
bool ConfigureLayer2(const MpegFrameHeader* h, int32_t frameBytes, int32_t reduction, uint32_t outputMode,
                     int32_t frequencyLimit, Layer12Config* config, MpegOutputFormat* format);
bool ConfigureLayer1(const MpegFrameHeader* h, int32_t frameBytes, int32_t reduction, uint32_t outputMode,
                     int32_t frequencyLimit, Layer12Config* config, MpegOutputFormat* format);
// Index into a 30-entry synthesis table: variant + 5 x (reduction + 3 x eight-bit).
int32_t Layer12SynthesisIndex(const MpegFrameHeader* h, int32_t reduction, uint32_t outputMode);

// Per-frame state of one decoder. `A` supplies the arithmetic:
//   Sample; Sample Scaled(int32_t index, int32_t entryFactorIndex, bool layer1);
//   Sample Grouped(int32_t digit, Sample scaled, int32_t cls);
//   Sample Value(int32_t centred, Sample scaled, int32_t bits);
template <class A>
struct Layer12Frame {
    using Sample = typename A::Sample;
    MpegBitReader reader;
    int32_t padding;
    int32_t skip;
    // One more than the entries: the end marker sits at index entryCount.
    uint8_t code[kMaxEntries + 1];      // class (layer II) or allocation code (layer I)
    uint8_t dispatch[kMaxEntries + 1];
    uint8_t selection[kMaxEntries + 1];
    Sample scaled[kMaxEntries][3];
};

namespace layer12 {

inline void SkipBits(MpegBitReader& r, int32_t n) {
    if (n <= r.bitCount) {
        r.bitCount -= n;
        return;
    }
    n -= r.bitCount;
    r.bitCount = 0;
    r.accumulator = 0;
    r.pos += static_cast<uint32_t>(n >> 3);
    if (n & 7) ReadBitsFrom(r, n & 7);
}

// Reads the header after the sync; false when the sync is missing.
template <class A>
bool ReadHeader(Layer12Frame<A>& f, const uint8_t* frame, uint32_t length, int32_t padUnit, int32_t* bound) {
    MpegBitReader& r = f.reader;
    BitReaderStart(r, frame, 0, length);
    if (ReadBitsFrom(r, 12) != 0xFFF) return false;
    ReadBitsFrom(r, 3);
    const uint32_t protection = ReadBitsFrom(r, 1);
    ReadBitsFrom(r, 6);
    f.padding = static_cast<int32_t>(ReadBitsFrom(r, 1)) * padUnit;
    ReadBitsFrom(r, 1);
    const uint32_t modeBits = ReadBitsFrom(r, 4);
    *bound = kJointStereoBound[modeBits >> 2][modeBits & 3];
    ReadBitsFrom(r, 4);
    if (protection == 0) ReadBitsFrom(r, 16);  // the CRC is not checked
    return true;
}

template <class A>
void ReadLayer2Allocation(Layer12Frame<A>& f, const Layer12Config& c, int32_t bound) {
    MpegBitReader& r = f.reader;
    int32_t skip = 0, countdown = bound, i = 0;
    for (int g = 0; g < 4; ++g) {
        for (int32_t left = c.groupCount[g]; left > 0;) {
            const int32_t cls = c.groupMap[g][ReadBitsFrom(r, c.groupWidth[g])];
            if (i >= c.bandLimit) skip += kLayer2TripleBits[cls];
            f.code[i] = static_cast<uint8_t>(cls);
            // A frame whose mode disagrees with the init cannot pair past the entries.
            if (--countdown >= 0 || i + 1 >= c.entryCount) {
                f.dispatch[i] = static_cast<uint8_t>(cls);
                ++i;
                --left;
            } else {
                f.code[i + 1] = static_cast<uint8_t>(cls);
                f.dispatch[i] = f.dispatch[i + 1] = static_cast<uint8_t>(cls + kL2Shared);
                i += 2;
                left -= 2;
            }
        }
    }
    f.skip = skip;
    f.dispatch[c.bandLimit] = kL2Limit;
    f.dispatch[i] = kL2End;
}

template <class A>
void ReadLayer2Selection(Layer12Frame<A>& f, const Layer12Config& c) {
    for (int32_t i = 0; i < c.entryCount; ++i)
        f.selection[i] = f.code[i] != 0 ? static_cast<uint8_t>(ReadBitsFrom(f.reader, 2)) : 4;
    f.selection[c.entryCount] = 5;
}

template <class A>
void ReadLayer2ScaleFactors(Layer12Frame<A>& f, A& a) {
    MpegBitReader& r = f.reader;
    for (int32_t i = 0; f.selection[i] != 5; ++i) {
        const int32_t cls = f.code[i];
        auto read = [&]() { return a.Scaled(static_cast<int32_t>(ReadBitsFrom(r, 6)), cls, false); };
        auto* s = f.scaled[i];
        switch (f.selection[i]) {
        case 0: s[0] = read(); s[1] = read(); s[2] = read(); break;
        case 1: s[0] = s[1] = read(); s[2] = read(); break;
        case 2: s[0] = s[1] = s[2] = read(); break;
        case 3: s[0] = read(); s[1] = s[2] = read(); break;
        default: break;
        }
    }
}

// Reads one triple of class `cls` into v[0..2] (unscaled: digit or centred code).
inline void ReadTriple(MpegBitReader& r, int32_t cls, int32_t v[3]) {
    switch (cls) {
    case 1: { const int8_t* d = gGroup3[ReadBitsFrom(r, 5)]; v[0] = d[0]; v[1] = d[1]; v[2] = d[2]; return; }
    case 2: { const int8_t* d = gGroup5[ReadBitsFrom(r, 7)]; v[0] = d[0]; v[1] = d[1]; v[2] = d[2]; return; }
    case 4: { const int16_t* d = gGroup9[ReadBitsFrom(r, 10)]; v[0] = d[0]; v[1] = d[1]; v[2] = d[2]; return; }
    default: {
        const int32_t n = kLayer2SampleBits[cls];
        const int32_t mid = (1 << (n - 1)) - 1;
        if (n <= 8) {
            // All three codes in one read, the first in the top bits.
            const uint32_t bits = ReadBitsFrom(r, 3 * n);
            const uint32_t mask = (1u << n) - 1u;
            for (int k = 0; k < 3; ++k) v[k] = static_cast<int32_t>((bits >> (n * (2 - k))) & mask) - mid;
            return;
        }
        for (int k = 0; k < 3; ++k) v[k] = static_cast<int32_t>(ReadBitsFrom(r, n)) - mid;
        return;
    }
    }
}

template <class A>
inline typename A::Sample Layer2Value(A& a, int32_t cls, int32_t v, typename A::Sample scaled) {
    if (cls == 1 || cls == 2 || cls == 4) return a.Grouped(v, scaled, cls);
    return a.Value(v, scaled, kLayer2SampleBits[cls]);
}

template <class A>
void ReadLayer2Samples(Layer12Frame<A>& f, A& a, typename A::Sample* out) {
    using Sample = typename A::Sample;
    MpegBitReader& r = f.reader;
    for (int t = 0; t < 3; ++t) {
        for (int gr = 0; gr < 4; ++gr, out += 192) {
            int32_t e = 0;
            for (;;) {
                const int32_t d = f.dispatch[e];
                if (d == 0) {
                    out[e] = out[64 + e] = out[128 + e] = Sample(0);
                    ++e;
                } else if (d < kL2Shared) {
                    int32_t v[3];
                    ReadTriple(r, d, v);
                    const Sample s = f.scaled[e][t];
                    for (int k = 0; k < 3; ++k) out[64 * k + e] = Layer2Value(a, d, v[k], s);
                    ++e;
                } else if (d == kL2Shared) {
                    for (int k = 0; k < 3; ++k) out[64 * k + e] = out[64 * k + e + 1] = Sample(0);
                    e += 2;
                } else if (d < kL2End) {
                    const int32_t cls = d - kL2Shared;
                    int32_t v[3];
                    ReadTriple(r, cls, v);
                    const Sample s0 = f.scaled[e][t], s1 = f.scaled[e + 1][t];
                    for (int k = 0; k < 3; ++k) {
                        out[64 * k + e] = Layer2Value(a, cls, v[k], s0);
                        out[64 * k + e + 1] = Layer2Value(a, cls, v[k], s1);
                    }
                    e += 2;
                } else {
                    if (d == kL2Limit) SkipBits(r, f.skip);
                    break;
                }
            }
        }
    }
}

// Layer I allocation; false when a code of 15 (forbidden) occurs.
template <class A>
bool ReadLayer1Allocation(Layer12Frame<A>& f, const Layer12Config& c, int32_t bound) {
    MpegBitReader& r = f.reader;
    int32_t skip = 0, countdown = bound, i = 0;
    bool valid = true;
    while (i < c.entryCount) {
        const int32_t code = static_cast<int32_t>(ReadBitsFrom(r, 4));
        // 15 is forbidden; treat it as no allocation so it cannot reach the
        // dispatch markers, and have the caller silence the frame.
        const int32_t a = code == 15 ? 0 : code;
        if (code == 15) valid = false;
        if (i >= c.bandLimit) skip += kLayer1SampleBits[a];
        f.code[i] = static_cast<uint8_t>(a);
        if (--countdown >= 0 || i + 1 >= c.entryCount) {
            f.dispatch[i] = static_cast<uint8_t>(a);
            ++i;
        } else {
            f.code[i + 1] = static_cast<uint8_t>(a);
            f.dispatch[i] = f.dispatch[i + 1] = static_cast<uint8_t>(a + kL1Shared);
            i += 2;
        }
    }
    f.skip = skip;
    f.dispatch[c.bandLimit] = kL1Limit;
    f.dispatch[c.entryCount] = kL1End;
    return valid;
}

template <class A>
void ReadLayer1ScaleFactors(Layer12Frame<A>& f, A& a, const Layer12Config& c) {
    for (int32_t i = 0; i < c.entryCount; ++i)
        if (f.code[i] != 0) f.scaled[i][0] = a.Scaled(static_cast<int32_t>(ReadBitsFrom(f.reader, 6)), f.code[i], true);
}

template <class A>
void ReadLayer1Samples(Layer12Frame<A>& f, A& a, typename A::Sample* out) {
    using Sample = typename A::Sample;
    MpegBitReader& r = f.reader;
    for (int t = 0; t < 12; ++t, out += 64) {
        int32_t e = 0;
        for (;;) {
            const int32_t d = f.dispatch[e];
            if (d == 0) {
                out[e++] = Sample(0);
            } else if (d < kL1Shared) {
                const int32_t n = d + 1;
                const int32_t v = static_cast<int32_t>(ReadBitsFrom(r, n)) - ((1 << d) - 1);
                out[e] = a.Value(v, f.scaled[e][0], n);
                ++e;
            } else if (d == kL1Shared) {
                out[e] = out[e + 1] = Sample(0);
                e += 2;
            } else if (d < kL1End) {
                const int32_t n = d - kL1Shared + 1;
                const int32_t v = static_cast<int32_t>(ReadBitsFrom(r, n)) - ((1 << (n - 1)) - 1);
                out[e] = a.Value(v, f.scaled[e][0], n);
                out[e + 1] = a.Value(v, f.scaled[e + 1][0], n);
                e += 2;
            } else {
                if (d == kL1Limit) SkipBits(r, f.skip);
                break;
            }
        }
    }
}

// Whole frames. `out` is the sample buffer; returns false on a missing sync.
template <class A>
bool DecodeLayer2Samples(Layer12Frame<A>& f, A& a, const Layer12Config& c, const uint8_t* frame, uint32_t length,
                         typename A::Sample* out) {
    int32_t bound = 0;
    if (!ReadHeader(f, frame, length, 1, &bound)) return false;
    ReadLayer2Allocation(f, c, bound);
    ReadLayer2Selection(f, c);
    ReadLayer2ScaleFactors(f, a);
    ReadLayer2Samples(f, a, out);
    return true;
}

template <class A>
bool DecodeLayer1Samples(Layer12Frame<A>& f, A& a, const Layer12Config& c, const uint8_t* frame, uint32_t length,
                         typename A::Sample* out) {
    using Sample = typename A::Sample;
    int32_t bound = 0;
    if (!ReadHeader(f, frame, length, 4, &bound)) return false;
    if (!ReadLayer1Allocation(f, c, bound)) {
        for (int t = 0; t < 12; ++t)
            for (int e = 0; e < 64; ++e) out[64 * t + e] = Sample(0);
        return true;
    }
    ReadLayer1ScaleFactors(f, a, c);
    ReadLayer1Samples(f, a, out);
    return true;
}

}  // namespace layer12
