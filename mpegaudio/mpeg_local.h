// Decoder-internal state and routines shared by the files of mpegaudio/.
#pragma once

#include "mpegaudio/mpegaudio.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// ---- header tables (frame_header.cpp) ----
// [layer 0 = I, 1 = II, 2 = III][id][bitrateIndex], kbit/s
extern const int16_t kMpegBitrates[3][2][16];
extern const int16_t kMpegRate50[2][4];  // units of 50 Hz; -999 marks the reserved rate
extern const int32_t kMpegRateHz[2][4];  // 1 at the reserved index keeps divisions defined

// ---- shared decoder state (decoder.cpp) ----
using MpegFrameRoutine = MpegDecodeResult (*)(const uint8_t* frame, uint32_t length, void* pcm);
extern MpegFrameRoutine gMpegFrameRoutine;
extern MpegOutputFormat gMpegOutputFormat;
extern float gMpegSampleBuffer[2304];

// Bit reader over a bounded byte range. Bytes past `limit` read as zeros, so a
// damaged length can never make it leave its buffer; `pos` keeps counting so
// callers can still tell how far it went.
struct MpegBitReader {
    uint64_t accumulator;  // not yet consumed bits in the low bitCount bits
    int32_t bitCount;
    const uint8_t* base;
    uint32_t pos;          // index of the next unread byte
    uint32_t limit;        // readable bytes at base
};
extern MpegBitReader gMpegBitReader;

inline void BitReaderStart(MpegBitReader& r, const uint8_t* base, uint32_t pos, uint32_t limit) {
    r.accumulator = 0;
    r.bitCount = 0;
    r.base = base;
    r.pos = pos;
    r.limit = limit;
}

// Tops the accumulator up to at least 57 bits: one 8-byte load while the
// input lasts, byte by byte (zeros past the limit) near its end.
inline void BitReaderFill(MpegBitReader& r) {
    if (r.bitCount > 56) return;
    const int bytes = (63 - r.bitCount) >> 3;
    if (r.pos < r.limit && r.limit - r.pos >= 8) {
        uint64_t word;
        std::memcpy(&word, r.base + r.pos, 8);
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        r.accumulator = (r.accumulator << (8 * bytes)) | (word >> (64 - 8 * bytes));
        r.pos += static_cast<uint32_t>(bytes);
        r.bitCount += 8 * bytes;
        return;
    }
    for (int i = 0; i < bytes; ++i) {
        const uint64_t byte = r.pos < r.limit ? r.base[r.pos] : 0u;
        r.accumulator = (r.accumulator << 8) | byte;
        r.pos++;
        r.bitCount += 8;
    }
}

// The next n bits (0..25), most significant first. Bits above bitCount may
// hold already consumed data (the Huffman decoder only lowers bitCount), so
// the result is masked rather than the accumulator.
inline uint32_t ReadBitsFrom(MpegBitReader& r, int32_t n) {
    if (n <= 0) return 0;
    if (r.bitCount < n) BitReaderFill(r);
    r.bitCount -= n;
    return static_cast<uint32_t>(r.accumulator >> r.bitCount) & ((1u << n) - 1u);
}

// Bits taken so far, counted from the start of the reader's base.
inline int64_t BitReaderPosition(const MpegBitReader& r) { return static_cast<int64_t>(r.pos) * 8 - r.bitCount; }

uint32_t ReadBits(int32_t n);

// ---- layer inits (the layer I/II inits belong to their own files) ----
int32_t InitLayer1(const MpegFrameHeader* header, int32_t frameBytes, int32_t reduction,
                   int32_t reserved, uint32_t outputMode, int32_t frequencyLimit);
int32_t InitLayer2(const MpegFrameHeader* header, int32_t frameBytes, int32_t reduction,
                   int32_t reserved, uint32_t outputMode, int32_t frequencyLimit);
MpegDecodeResult DecodeLayer1Frame(const uint8_t* frame, uint32_t length, void* pcm);
MpegDecodeResult DecodeLayer2Frame(const uint8_t* frame, uint32_t length, void* pcm);
int32_t InitLayer3(const MpegFrameHeader* header, int32_t frameBytes, int32_t reduction,
                   int32_t reserved, uint32_t outputMode, int32_t frequencyLimit);
MpegDecodeResult Layer3DecodeFrame(const uint8_t* frame, uint32_t length, void* pcm);

// Test hook, read by the inits: non-zero decodes all 32 subbands and the last
// band of the lower rates, so the arithmetic can be checked against reference
// decoders over the whole band. Never set by the program.
extern int32_t gMpegFullBandForTests;

// Band limit in subbands for an init: at most 31, 15 or 8.
int32_t ComputeBandLimit(int32_t frequencyLimit, int32_t rateHz, int32_t reduction);

// ---- synthesis (synthesis.cpp) ----
extern float gSynthesisRing[2][1024];  // 16 slots of 64 at 32 points, of N below
extern int32_t gSynthesisPos[2];
extern float gDctCoefficients[31];
extern const int32_t gSynthesisWindow[264];

// Layers I and II: (samples, pcm, slots), 64 floats per slot.
using MpegSynthesisRoutine = void (*)(const float* samples, void* pcm, int32_t slots);
// Layer III: (samples, pcm, channel), 18 slots of 32 floats.
using Layer3SynthesisRoutine = void (*)(const float* samples, void* pcm, int32_t channel);
extern const MpegSynthesisRoutine gMpegSynthesisTable[30];
extern const Layer3SynthesisRoutine gLayer3SynthesisTable[12];
extern MpegSynthesisRoutine gMpegSynthesisRoutine;
extern Layer3SynthesisRoutine gLayer3SynthesisRoutine;

void ResetSynthesis();
// Y[m] = sum_k in[k] cos(m (2k + 1) pi / 2N), natural order, N = 32, 16 or 8.
void FastDct32(const float* in, float* out);
void FastDct16(const float* in, float* out);
void FastDct8(const float* in, float* out);

// ---- equaliser (equalizer.cpp) ----
extern std::atomic<float> gEqualizerGains[32];
extern std::atomic<int32_t> gEqualizerEnabled;
// The decoder's current view, refreshed whole between slots.
struct EqualizerView {
    uint32_t sequence;
    int32_t enabled;
    float gains[32];
};
extern EqualizerView gEqualizerView;
void RefreshEqualizerView();

// ---- spectrum (equalizer.cpp) ----
void WriteSpectrumEntry(const float* hybridOutput, int32_t channel);
