// Layer III state, tables and routines shared by the layer III files.
#pragma once

#include "mpegaudio/mpeg_local.h"

// ---- side information ----
struct Layer3GranuleInfo {
    int32_t part23Length;
    int32_t bigValues;
    int32_t globalGain;
    int32_t scalefacCompress;
    int32_t windowSwitching;
    int32_t blockType;
    int32_t mixedBlock;
    int32_t tableSelect[3];
    int32_t subblockGain[3];
    int32_t region0Count;
    int32_t region1Count;
    int32_t preflag;
    int32_t scalefacScale;
    int32_t count1TableSelect;
};
static_assert(sizeof(Layer3GranuleInfo) == 18 * 4);

// Long bands 0..22 then three windows of short bands 0..12.
struct Layer3ScaleFactors {
    int32_t longFactors[23];
    int32_t shortFactors[3][13];
};
static_assert(sizeof(Layer3ScaleFactors) == 62 * 4);

struct IntensityPartitionInfo {
    int32_t bandCount[3];
    int32_t lengths[3];
    int32_t intensityScale;
    // Bits per scale factor of every band as read (0 where none was read), so
    // the illegal position 2^length - 1 of each band is known.
    int8_t longLength[23];
    int8_t shortLength[13];
};

struct Layer3BandInfo {
    int32_t hasShortPart;
    int32_t lastBand;          // last long band (or largest short band) with a value; -1 none
    int32_t firstShortBand;    // 12 long blocks, 0 short, 3 mixed
    int32_t longBandCount;     // 22, 0 or gMixedLongBands
    int32_t lastShortBand[3];  // per window; firstShortBand - 1 when none
};

struct Layer3FrameState {
    int32_t id;
    int32_t sampleRateIndex;
    int32_t padding;
    int32_t mode;
    int32_t modeExtension;
    int32_t midSide;
    int32_t intensity;
    int32_t crcLength;
    int32_t mainDataBegin;
    int32_t channels;
    int32_t scfsi[2];
    int32_t frameLength;
    int32_t mpeg25;
    int32_t mpeg1;  // syntax of the routine chosen at init
};

extern Layer3GranuleInfo gLayer3GranuleInfo[2][2];
extern Layer3ScaleFactors gLayer3ScaleFactors[2][2];
extern IntensityPartitionInfo gIntensityInfo;
extern Layer3BandInfo gLayer3BandInfo[2][2];
extern Layer3FrameState gLayer3Frame;
extern int32_t gNonzeroCount[2][2];
extern int32_t gGranuleSlot;

constexpr int32_t kMainDataBufferSize = 8192;
extern uint8_t gMainDataBuffer[kMainDataBufferSize];
extern int32_t gMainDataFill;
extern int32_t gMainDataStart;
extern int32_t gMainDataBitPos;

// [channel][granule slot][576] inside gMpegSampleBuffer.
inline float* Layer3Spectrum(int channel, int slot) { return gMpegSampleBuffer + 1152 * channel + 576 * slot; }
// The Huffman-decoded integers of the granule being decoded, per channel.
extern int32_t gLayer3Quantized[2][576];

// ---- stream configuration from the init ----
extern int32_t gLayer3BandLimit;
extern int32_t gLayer3DecodeLimit;
extern int32_t gLayer3LongLimit;
extern int32_t gLayer3ShortLimit;
extern int32_t gLayer3SubbandLimit;
extern int32_t gMixedLongBands;
extern int32_t gGainOffset;
extern int32_t gLayer3PcmBytes;
extern uint8_t gLayer3FillByte;
extern int32_t gLongBandEnd[22];
extern int32_t gShortBandEnd3[13];
extern int32_t gLongBandWidth[22];
extern int32_t gShortBandWidth[13];
extern float gHybridOutput[576];

using Layer3TransformRoutine = void (*)(void* pcm, int32_t granuleSlot);
extern Layer3TransformRoutine gLayer3TransformRoutine;
extern const Layer3TransformRoutine gLayer3TransformTable[5];
extern MpegFrameRoutine gLayer3FrameRoutine;

// ---- constant tables ----
extern const int16_t gScaleFactorBands[9][37];
extern const int8_t gPretab[2][22];
extern float gGainTable[262];
extern float gScaleFactorMultipliers[2][4][32];
// |v|^(4/3) for every magnitude a Huffman value can have (15 + 13 linbits).
constexpr int32_t kPow43TableSize = 15 + 8192;
extern float gPow43Table[kPow43TableSize];
extern float gSubblockGainTable[8];
extern float gAliasCoefficients[8][2];
extern float gIntensityRatiosMpeg1[16][2];
extern float gIntensityRatiosMpeg2[2][2][64][2];
extern float gImdctWindows[4][36];
void BuildLayer3Tables();

// Huffman code data as the standard lists it, and the lookup trees built from it.
struct HuffmanCodeList {
    const uint16_t* codes;
    const uint8_t* lengths;
    int32_t size;  // values per dimension
};
constexpr int kHuffmanTreeCount = 15;  // tables 1 2 3 5 6 7 8 9 10 11 12 13 15 16 24
extern const HuffmanCodeList kHuffmanCodeLists[kHuffmanTreeCount];
extern const uint8_t kCount1CodesA[16];
extern const uint8_t kCount1LensA[16];

struct HuffmanTable {
    int32_t tree;     // index into kHuffmanCodeLists, -1 for the all-zero tables
    int32_t linbits;
    int32_t kind;     // 0 zero, 1 one level, 2 several levels, 3 escape
    int32_t firstBits;
};
extern const HuffmanTable gHuffmanTables[32];
// Lookup levels: entry with bit 31 set links to a further level (offset in
// bits 0-15, width in bits 16-20); otherwise x in bits 4-7, y in bits 0-3 and
// the bits used in this level in bits 8-12.
extern uint32_t gHuffmanLookup[];
extern int32_t gHuffmanRoot[kHuffmanTreeCount];
extern uint8_t gCount1TableA[64][2];  // {code length, vwxy}
void BuildHuffmanLookup();
// Self-check of the code data: complete prefix codes, band rows ending at 576/192.
bool CheckLayer3Tables(char* why, int whyLength);

// ---- routines ----
MpegDecodeResult DecodeLayer3FrameMpeg1(const uint8_t* frame, uint32_t length, void* pcm);
MpegDecodeResult DecodeLayer3FrameMpeg2(const uint8_t* frame, uint32_t length, void* pcm);
void DecodeLayer3Granule(void* pcm, int32_t granuleSlot);
void DecodeBigValues(int32_t* out, int32_t lines, int32_t table, int64_t guardBits);
int32_t DecodeCount1(int32_t* out, int32_t lines, int32_t bitsLeft, int32_t tableB, int64_t guardBits);

void DequantizeGranule(const int32_t* q, float* x, int32_t* nonzeroCount, const Layer3ScaleFactors& sf,
                       const Layer3GranuleInfo& info, Layer3BandInfo& bands, int32_t mixedLongBands);
void MidSideStereo(float* x, int32_t lines);
void StereoProcess(int32_t granuleSlot);
void AliasReduce(float* x, int32_t boundaries);
// DCT-IV kernels of the IMDCTs: out[k] = sum_n in[n] cos(pi / N (n + 1/2)(k + 1/2)),
// N = 18 (long blocks) or 6 (one short window, input read every `stride` values).
void Layer3DctIV18(const float* in, float* out);
void Layer3DctIV6(const float* in, int32_t stride, float* out);
// The 18-point kernel on four independent inputs, one to a lane.
struct Quad;
void Layer3DctIV18x4(const Quad* in, Quad* out);
// The 6-point kernel on four independent inputs, one to a lane.
void Layer3DctIV6x4(const Quad* in, Quad* out);
// mixedLines: lines at the start that take the normal window whatever the block type.
int32_t HybridFilter(float* cur, float* prev, float* out, int32_t blockType, int32_t longLines,
                     int32_t lines, int32_t prevLines, int32_t mixedLines);
int32_t HybridFilterAdd(float* cur, float* store, float* out, int32_t blockType, int32_t longLines,
                        int32_t lines, int32_t mixedLines);
void AddSpectra(float* a, const float* b, int32_t lines);
void FrequencyInversion(float* out, int32_t lines);
void FeedSpectrum(const float* hybridOutput, int32_t channel);
