// Layer III tables: scale-factor bands, gains, windows, intensity ratios and
// the Huffman lookup levels built from the code lists.
#include "mpegaudio/layer3_local.h"

#include <cmath>
#include <cstdio>

// 23 long-band edges then 14 short-band edges per row. Rows 0-2 lower rates
// 22050/24000/16000, rows 3-5 44100/48000/32000, rows 6-8 11025/12000/8000.
const int16_t gScaleFactorBands[9][37] = {
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576,
     0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576,
     0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576,
     0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576,
     0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576,
     0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576,
     0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576,
     0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576,
     0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 12, 24, 36, 48, 60, 72, 88, 108, 132, 160, 192, 232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576,
     0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192},
};

// Row 0 adds nothing; row 1 adds 1 to 3 to bands 11 to 20. No entry exceeds 3, which fits the four
// values of the second index of gScaleFactorMultipliers.
const int8_t gPretab[2][22] = {
    {0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0},
};

float gGainTable[262];
float gScaleFactorMultipliers[2][4][32];
float gPow43Table[kPow43TableSize];
float gSubblockGainTable[8];
float gAliasCoefficients[8][2];
float gIntensityRatiosMpeg1[16][2];
// Indexed by [scale][mid/side][group start + position][channel]; the groups are laid end to end in
// the 64 entries.
float gIntensityRatiosMpeg2[2][2][64][2];
float gImdctWindows[4][36];

// Big-values tables 0..31: code tree, linbits, kind, bits of the first level.
const HuffmanTable gHuffmanTables[32] = {
    {-1, 0, 0, 0},  {0, 0, 1, 3},   {1, 0, 1, 6},   {2, 0, 1, 6},   {-1, 0, 0, 0},  {3, 0, 1, 8},
    {4, 0, 1, 7},   {5, 0, 2, 6},   {6, 0, 2, 8},   {7, 0, 2, 6},   {8, 0, 2, 8},   {9, 0, 2, 8},
    {10, 0, 2, 7},  {11, 0, 2, 6},  {-1, 0, 0, 0},  {12, 0, 2, 8},  {13, 1, 3, 8},  {13, 2, 3, 8},
    {13, 3, 3, 8},  {13, 4, 3, 8},  {13, 6, 3, 8},  {13, 8, 3, 8},  {13, 10, 3, 8}, {13, 13, 3, 8},
    {14, 4, 3, 9},  {14, 5, 3, 9},  {14, 6, 3, 9},  {14, 7, 3, 9},  {14, 8, 3, 9},  {14, 9, 3, 9},
    {14, 11, 3, 9}, {14, 13, 3, 9},
};

// Offsets into the pool must fit the low 16 bits of a link entry and of gHuffmanRoot, since the
// level width is stored from bit 16 up.
constexpr int kHuffmanLookupSize = 8192;
// A leaf holds the value in bits 0 to 7 and the code bits used at this level from bit 8. A set top
// bit marks a link to a further level instead.
uint32_t gHuffmanLookup[kHuffmanLookupSize];
int32_t gHuffmanRoot[kHuffmanTreeCount];
// Indexed by the next 6 bits of the stream: [0] is the code length to consume, [1] the decoded
// value.
uint8_t gCount1TableA[64][2];

namespace {

bool gHuffmanBuilt = false;
int gLookupUsed = 0;

struct Code {
    uint32_t bits;
    int length;
    int value;  // x << 4 | y
};

// Builds one lookup level of `width` bits for codes whose first `prefix` bits
// are already consumed; returns its offset, or -1 when the pool is too small.
int BuildLevel(const Code* codes, int count, int prefix, int width) {
    const int offset = gLookupUsed;
    if (offset + (1 << width) > kHuffmanLookupSize) return -1;
    // The space is claimed before any recursion, so deeper levels land behind this one and never
    // overlap it.
    gLookupUsed += 1 << width;
    for (int i = 0; i < (1 << width); ++i) gHuffmanLookup[offset + i] = 0;
    Code sub[256];
    for (int i = 0; i < count; ++i) {
        const int rest = codes[i].length - prefix;
        const uint32_t tail = codes[i].bits & ((1u << rest) - 1u);
        // A short code fills every slot that starts with its bits, so the reader need not know the
        // length beforehand. With width 6, the 3-bit code 101 gives first = 40 and fills slots 40
        // to 47.
        if (rest <= width) {
            const uint32_t first = tail << (width - rest);
            for (uint32_t j = 0; j < (1u << (width - rest)); ++j)
                gHuffmanLookup[offset + first + j] = static_cast<uint32_t>(codes[i].value) | (rest << 8);
        }
    }
    // Longer codes: one further level per distinct leading `width` bits.
    for (uint32_t top = 0; top < (1u << width); ++top) {
        int n = 0, deepest = 0;
        for (int i = 0; i < count; ++i) {
            const int rest = codes[i].length - prefix;
            if (rest > width && ((codes[i].bits >> (rest - width)) & ((1u << width) - 1u)) == top) {
                sub[n++] = codes[i];
                if (rest - width > deepest) deepest = rest - width;
            }
        }
        if (n == 0) continue;
        // Levels below the first are at most 8 bits wide. A 19-bit code under an 8-bit first level
        // leaves 11 bits, which take one level of 8 and one of 3.
        const int subWidth = deepest < 8 ? deepest : 8;
        const int at = BuildLevel(sub, n, prefix + width, subWidth);
        if (at < 0) return -1;
        // No leaf can occupy this slot, because in a prefix-free code no shorter code starts a
        // longer one.
        gHuffmanLookup[offset + top] = 0x80000000u | static_cast<uint32_t>(at) | (subWidth << 16);
    }
    return offset;
}

}  // namespace

// Turns the code lists into lookup levels and fills the count1 table. The work is done once; later
// calls return at the flag.
void BuildHuffmanLookup() {
    if (gHuffmanBuilt) return;
    gLookupUsed = 0;
    for (int t = 0; t < kHuffmanTreeCount; ++t) {
        const HuffmanCodeList& list = kHuffmanCodeLists[t];
        Code codes[256];
        const int count = list.size * list.size;
        // Lists are square and row by row, so the index yields both values: with size 16, entry 35
        // is x = 2, y = 3, stored as 0x23.
        for (int i = 0; i < count; ++i)
            codes[i] = {list.codes[i], list.lengths[i], ((i / list.size) << 4) | (i % list.size)};
        // Tables that share a tree must agree on firstBits, as the last match wins here. Trees 13
        // and 14 serve several tables, with 8 and 9 bits throughout.
        int width = 0;
        for (const HuffmanTable& h : gHuffmanTables)
            if (h.tree == t) width = h.firstBits;
        gHuffmanRoot[t] = BuildLevel(codes, count, 0, width) | (width << 16);
    }
    for (int i = 0; i < 64; ++i) gCount1TableA[i][0] = gCount1TableA[i][1] = 0;
    for (int v = 0; v < 16; ++v) {
        const int len = kCount1LensA[v];
        // Codes are at most 6 bits long; each is shifted to the top of the 6-bit index and
        // repeated over all values of the bits below it.
        const int first = kCount1CodesA[v] << (6 - len);
        for (int j = 0; j < (1 << (6 - len)); ++j) {
            gCount1TableA[first + j][0] = static_cast<uint8_t>(len);
            gCount1TableA[first + j][1] = static_cast<uint8_t>(v);
        }
    }
    gHuffmanBuilt = true;
}

namespace {

bool CheckPrefixCode(const uint16_t* codes, const uint8_t* lengths, int count, char* why, int whyLength,
                     const char* name) {
    // Complete: the Kraft sum is exactly 1. Prefix-free: no code starts another.
    uint64_t kraft = 0;
    for (int i = 0; i < count; ++i) {
        // This test comes first because the shift by 19 - length below needs a length from 1 to
        // 19.
        if (lengths[i] < 1 || lengths[i] > 19 || codes[i] >= (1u << lengths[i])) {
            std::snprintf(why, whyLength, "%s: entry %d has a bad length", name, i);
            return false;
        }
        // Each code adds its share of the code space in units of 2^-19. Lengths 1, 2, 2 add 262144
        // + 131072 + 131072 = 524288, exactly 2^19.
        kraft += 1ull << (19 - lengths[i]);
    }
    if (kraft != (1ull << 19)) {
        std::snprintf(why, whyLength, "%s: not a complete code", name);
        return false;
    }
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < count; ++j) {
            // Only a code of equal or smaller length can be a prefix; letting equal lengths
            // through also catches duplicates.
            if (i == j || lengths[i] > lengths[j]) continue;
            if ((codes[j] >> (lengths[j] - lengths[i])) == codes[i]) {
                std::snprintf(why, whyLength, "%s: entry %d is a prefix of entry %d", name, i, j);
                return false;
            }
        }
    return true;
}

}  // namespace

// Stops at the first fault and describes it in `why`; on success `why` is left untouched.
bool CheckLayer3Tables(char* why, int whyLength) {
    char name[32];
    for (int t = 0; t < kHuffmanTreeCount; ++t) {
        std::snprintf(name, sizeof name, "code tree %d", t);
        const HuffmanCodeList& l = kHuffmanCodeLists[t];
        if (!CheckPrefixCode(l.codes, l.lengths, l.size * l.size, why, whyLength, name)) return false;
    }
    uint16_t c1[16];
    for (int i = 0; i < 16; ++i) c1[i] = kCount1CodesA[i];
    if (!CheckPrefixCode(c1, kCount1LensA, 16, why, whyLength, "count1 table A")) return false;
    for (int r = 0; r < 9; ++r) {
        const int16_t* row = gScaleFactorBands[r];
        bool ok = row[0] == 0 && row[22] == 576 && row[23] == 0 && row[36] == 192;
        // Strictly rising edges rule out empty bands. The long and short runs are tested apart
        // because the row restarts at 0 at index 23.
        for (int i = 1; i < 23; ++i) ok = ok && row[i] > row[i - 1];
        for (int i = 24; i < 37; ++i) ok = ok && row[i] > row[i - 1];
        if (!ok) {
            std::snprintf(why, whyLength, "band row %d does not rise to 576/192", r);
            return false;
        }
    }
    return true;
}

// Only the Huffman part is guarded against repetition; the other tables are recomputed to the same
// values on each call.
void BuildLayer3Tables() {
    // Index 156 is a gain of 1 and four steps double it, so the table spans 2^-39 to 2^26.25.
    for (int i = 0; i < 262; ++i) gGainTable[i] = static_cast<float>(std::pow(2.0, (i - 156) / 4.0));
    // Each step of p + f lowers the gain by the square root of 2 for s = 0 and by 2 for s = 1.
    // With p = 1 and f = 3 that gives 0.25 and 0.0625.
    for (int s = 0; s < 2; ++s)
        for (int p = 0; p < 4; ++p)
            for (int f = 0; f < 32; ++f)
                gScaleFactorMultipliers[s][p][f] = static_cast<float>(std::pow(2.0, -(s + 1) / 2.0 * (p + f)));
    // v^(4/3) is computed as v times its cube root: 8 gives 16.
    for (int v = 0; v < kPow43TableSize; ++v) gPow43Table[v] = static_cast<float>(v * std::cbrt(static_cast<double>(v)));
    for (int j = 0; j < 8; ++j) gSubblockGainTable[j] = static_cast<float>(std::pow(2.0, -2.0 * j));
    static const double kAlias[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (int i = 0; i < 8; ++i) {
        // Dividing by d makes the squares of each pair sum to 1, so a butterfly with them
        // preserves energy. For -0.6 the pair is about 0.857 and -0.514.
        const double d = std::sqrt(1.0 + kAlias[i] * kAlias[i]);
        gAliasCoefficients[i][0] = static_cast<float>(1.0 / d);
        gAliasCoefficients[i][1] = static_cast<float>(kAlias[i] / d);
    }
    // MPEG-1 intensity: 0..6 legal positions, 7 illegal; 8..15 the same under mid/side.
    for (int p = 0; p < 7; ++p) {
        // Position 3 gives t = 1 and equal ratios of 0.5. At position 6 the tangent is huge but
        // finite in double, so the ratios come out as 1 and almost 0.
        const double t = std::tan(p * M_PI / 12.0);
        gIntensityRatiosMpeg1[p][0] = static_cast<float>(t / (1.0 + t));
        gIntensityRatiosMpeg1[p][1] = static_cast<float>(1.0 / (1.0 + t));
        gIntensityRatiosMpeg1[p + 8][0] = static_cast<float>(M_SQRT2 * t / (1.0 + t));
        gIntensityRatiosMpeg1[p + 8][1] = static_cast<float>(M_SQRT2 / (1.0 + t));
    }
    // The formula cannot serve position 7, where the tangent is negative, so these entries are set
    // by hand.
    gIntensityRatiosMpeg1[7][0] = 1.0f;
    gIntensityRatiosMpeg1[7][1] = 0.0f;
    gIntensityRatiosMpeg1[15][0] = 1.0f;
    gIntensityRatiosMpeg1[15][1] = 1.0f;
    // Lower rates: six groups for the largest positions m = 0, 1, 3, 7, 15, 31.
    for (int scale = 0; scale < 2; ++scale)
        for (int ms = 0; ms < 2; ++ms) {
            const double io = scale == 0 ? std::pow(2.0, -0.25) : std::pow(2.0, -0.5);
            const double v = ms ? M_SQRT2 : 1.0;
            float(*e)[2] = gIntensityRatiosMpeg2[scale][ms];
            e[63][0] = e[63][1] = 0.0f;
            // Group m fills entries m to 2m - 1 with positions and 2m with the illegal one. The
            // next group starts at 2m + 1, so together they cover 0 to 62 without gaps; entry 63
            // belongs to none.
            for (int m : {0, 1, 3, 7, 15, 31}) {
                for (int p = 0; p < m; ++p) {
                    double l = v, r = v;
                    // Odd positions attenuate the first channel, even ones the second, and 0
                    // neither. For scale 0, p = 3 gives io squared, about 0.707.
                    if (p > 0 && (p & 1)) l = std::pow(io, (p + 1) / 2) * v;
                    if (p > 0 && !(p & 1)) r = std::pow(io, p / 2) * v;
                    e[m + p][0] = static_cast<float>(l);
                    e[m + p][1] = static_cast<float>(r);
                }
                e[2 * m][0] = 1.0f;
                e[2 * m][1] = ms ? 1.0f : 0.0f;
            }
        }
    // Block-type windows: normal, start, short (12 points), stop.
    for (int i = 0; i < 36; ++i) {
        const double normal = std::sin(M_PI / 36.0 * (i + 0.5));
        gImdctWindows[0][i] = static_cast<float>(normal);
        // Start keeps the long rise, holds 1 for six points, falls along the short window and ends
        // in six zeros. Stop is its mirror image: stop[i] equals start[35 - i].
        double start = 0.0, stop = 0.0;
        if (i < 18) start = normal;
        else if (i < 24) start = 1.0;
        else if (i < 30) start = std::sin(M_PI / 12.0 * (i - 18 + 0.5));
        if (i >= 18) stop = normal;
        else if (i >= 12) stop = 1.0;
        else if (i >= 6) stop = std::sin(M_PI / 12.0 * (i - 6 + 0.5));
        gImdctWindows[1][i] = static_cast<float>(start);
        gImdctWindows[3][i] = static_cast<float>(stop);
        gImdctWindows[2][i] = i < 12 ? static_cast<float>(std::sin(M_PI / 12.0 * (i + 0.5))) : 0.0f;
    }
    BuildHuffmanLookup();
}
