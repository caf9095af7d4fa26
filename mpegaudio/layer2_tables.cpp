// Layer I/II constant tables: quantisation classes, bit widths, the five
// layer II allocation tables and the table choice by bitrate and mode.
#include "mpegaudio/layer12_local.h"

// Class c (1..17) has c-1-th step count; class 0 is no allocation.
const int32_t kLayer2Steps[kLayer2ClassCount] = {0,    3,    5,    7,    9,    15,    31,    63,    127,
                                                 255,  511,  1023, 2047, 4095, 8191, 16383, 32767, 65535};
// Classes 1, 2 and 4 pack three samples into one code: 3^3 = 27 values fit in 5 bits, 5^3 = 125 in
// 7 and 9^3 = 729 in 10. The other classes take three times their entry in kLayer2SampleBits.
const int32_t kLayer2TripleBits[kLayer2ClassCount] = {0,  5,  7,  9,  10, 12, 15, 18, 21,
                                                      24, 27, 30, 33, 36, 39, 42, 45, 48};
// Zero at classes 1, 2 and 4 marks grouped samples, which have no width of their own.
const int32_t kLayer2SampleBits[kLayer2ClassCount] = {0, 0, 0, 3, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const int32_t kLayer1SampleBits[16] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Indexed by mode, then mode extension. The joint stereo row is twice the standard's bounds of 4,
// 8, 12 and 16 subbands, just as 64 is twice 32 subbands.
const int32_t kJointStereoBound[4][4] = {{64, 64, 64, 64}, {8, 16, 24, 32}, {64, 64, 64, 64}, {32, 32, 32, 32}};

namespace {
// Classes by step count, as the standards list them per subband range.
constexpr uint8_t kMapHighA[16] = {0, 1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};  // 3,7,15..65535
constexpr uint8_t kMapMidA[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17};    // 3,5,7,9..8191,65535
// A group with 3-bit codes reaches just the first 8 entries; the rest are zero by initialisation,
// which TablesConsistent requires.
constexpr uint8_t kMapLowA[16] = {0, 1, 2, 3, 4, 5, 6, 17};                                 // 3..31,65535
constexpr uint8_t kMapTopA[16] = {0, 1, 2, 17};                                             // 3,5,65535
constexpr uint8_t kMapHighC[16] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};  // 3,5,9..32767
constexpr uint8_t kMapLowC[16] = {0, 1, 2, 4, 5, 6, 7, 8};                                  // 3,5,9..127
constexpr uint8_t kMapHighL[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};   // 3,5,7,9..16383
constexpr uint8_t kMapTopL[16] = {0, 1, 2, 4};                                              // 3,5,9
constexpr uint8_t kNone[16] = {};

// The four groups have fixed code widths of 4, 4, 3 and 2 bits, so a table that lacks one of them
// gives that group a count of 0. In kTables[0] one channel takes 3*4 + 8*4 + 12*3 + 4*2 = 88 bits
// of allocation.
constexpr Layer2AllocationTable MakeTable(int32_t c0, int32_t c1, int32_t c2, int32_t c3, const uint8_t* m0,
                                          const uint8_t* m1, const uint8_t* m2, const uint8_t* m3) {
    Layer2AllocationTable t{{c0, c1, c2, c3}, {4, 4, 3, 2}, {}};
    for (int i = 0; i < 16; ++i) {
        t.map[0][i] = m0[i];
        t.map[1][i] = m1[i];
        t.map[2][i] = m2[i];
        t.map[3][i] = m3[i];
    }
    return t;
}

constexpr Layer2AllocationTable kTables[5] = {
    MakeTable(3, 8, 12, 4, kMapHighA, kMapMidA, kMapLowA, kMapTopA),
    MakeTable(3, 8, 12, 7, kMapHighA, kMapMidA, kMapLowA, kMapTopA),
    MakeTable(2, 0, 6, 0, kMapHighC, kNone, kMapLowC, kNone),
    MakeTable(2, 0, 10, 0, kMapHighC, kNone, kMapLowC, kNone),
    MakeTable(4, 0, 7, 19, kMapHighL, kNone, kMapLowC, kMapTopL),
};

constexpr bool TablesConsistent() {
    const int32_t totals[5] = {27, 30, 8, 12, 30};
    for (int t = 0; t < 5; ++t) {
        const Layer2AllocationTable& a = kTables[t];
        if (a.count[0] + a.count[1] + a.count[2] + a.count[3] != totals[t]) return false;
        for (int g = 0; g < 4; ++g) {
            const int codes = 1 << a.width[g];
            for (int i = 0; i < 16; ++i) {
                const int cls = a.map[g][i];
                if (cls >= kLayer2ClassCount) return false;
                // Only reachable codes may carry a class, and every reachable
                // non-zero code of a used group is a real class, in rising order.
                if (i >= codes && cls != 0) return false;
                // Code 0 is class 0, so a strict rise also rules out a zero at any later reachable
                // code.
                if (a.count[g] > 0 && i > 0 && i < codes && cls <= a.map[g][i - 1]) return false;
            }
            if (a.map[g][0] != 0) return false;
        }
    }
    return true;
}
static_assert(TablesConsistent(), "layer II allocation tables");
// Rising order alone would accept a map that ends one class short, so the last reachable classes
// are pinned here.
static_assert(kMapHighA[15] == 17 && kMapTopA[3] == 17 && kMapHighC[15] == 16 && kMapHighL[15] == 15);
}  // namespace

const Layer2AllocationTable kLayer2AllocationTables[5] = {kTables[0], kTables[1], kTables[2], kTables[3], kTables[4]};

// Returns an index into kLayer2AllocationTables, or -1 where no table applies, so the result must
// be checked before indexing. Id 0 takes table 4 before the other arguments are looked at.
int32_t ChooseLayer2Table(int32_t id, int32_t mode, int32_t sampleRateIndex, int32_t bitrateIndex) {
    if (id == 0) return 4;
    if (sampleRateIndex < 0 || sampleRateIndex > 2 || bitrateIndex < 0 || bitrateIndex > 15) return -1;
    const bool at48 = sampleRateIndex == 1, at32 = sampleRateIndex == 2;
    const int32_t wide = at48 ? 0 : 1;  // free format and the high rates
    const int32_t narrow = at32 ? 3 : 2;
    if (mode != 3) {
        // The cases follow the rate per channel: index 10, 192 kbit/s for two channels, selects
        // the same table as index 6, 96 kbit/s, for one.
        switch (bitrateIndex) {
        case 0: return wide;
        case 4: case 6: return narrow;
        case 7: case 8: case 9: return 0;
        case 10: case 11: case 12: case 13: case 14: return wide;
        default: return -1;  // 32, 48, 56, 80 kbit/s and index 15
        }
    }
    switch (bitrateIndex) {
    case 0: return wide;
    case 1: case 2: return narrow;
    case 3: case 4: case 5: return 0;
    case 6: case 7: case 8: case 9: case 10: return wide;
    default: return -1;  // 224 kbit/s and up
    }
}

int8_t gGroup3[32][3];
int8_t gGroup5[128][3];
int16_t gGroup9[1024][3];

// The tables hold zeros until this runs. Each code splits into three digits, lowest first, centred
// on zero: code 5 in base 3 has digits 2, 1, 0 and gives 1, 0, -1.
void BuildGroupingTables() {
    for (int c = 0; c < 32; ++c)
        for (int j = 0, d = c; j < 3; ++j, d /= 3) gGroup3[c][j] = static_cast<int8_t>(d % 3 - 1);
    // Codes 125 to 127 lose their fourth digit, so 125 decodes like 0 and the values stay within
    // -2 to 2.
    for (int c = 0; c < 128; ++c)
        for (int j = 0, d = c; j < 3; ++j, d /= 5) gGroup5[c][j] = static_cast<int8_t>(d % 5 - 2);
    for (int c = 0; c < 1024; ++c)
        for (int j = 0, d = c; j < 3; ++j, d /= 9) gGroup9[c][j] = static_cast<int16_t>(d % 9 - 4);
}
