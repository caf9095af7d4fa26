// Public face of the MPEG audio decoder: frame headers, the decoder entry
// table, the equaliser hand-over and the spectrum ring. One decoder per
// process; every entry point of the table runs on one thread.
#pragma once

#include <atomic>
#include <cstdint>

struct MpegFrameHeader {
    int32_t syncKind;        // 0 none, 1 twelve set bits, 2 eleven set bits then a clear one
    int32_t id;              // 1 MPEG-1, 0 lower sampling rates
    int32_t layerCode;       // 1 layer III, 2 layer II, 3 layer I, 0 reserved
    int32_t protectionBit;   // 0: a 16-bit CRC follows the header
    int32_t bitrateIndex;
    int32_t sampleRateIndex;
    int32_t paddingBit;
    int32_t privateBit;
    int32_t mode;            // 0 stereo, 1 joint, 2 dual, 3 mono
    int32_t modeExtension;
    int32_t copyright;
    int32_t original;
    int32_t emphasis;
};
static_assert(sizeof(MpegFrameHeader) == 13 * 4);

struct MpegOutputFormat {
    int32_t channels;
    int32_t samplesPerFrame;  // all channels together
    int32_t sampleRate;
    int32_t bitsPerSample;
    int32_t frameBytes;
    int32_t encoding;         // 0 linear PCM
};
static_assert(sizeof(MpegOutputFormat) == 6 * 4);

// bytesConsumed 0 means "not a decodable frame here": resynchronise and init again.
struct MpegDecodeResult {
    uint32_t bytesConsumed;
    uint32_t pcmBytes;
};

struct MpegDecoderEntryPoints {
    int32_t (*init)(const MpegFrameHeader* header, int32_t frameBytes, int32_t reduction,
                    int32_t reserved, uint32_t outputMode, int32_t frequencyLimit);
    int32_t (*getFormat)(MpegOutputFormat* out);
    // `length` is the number of bytes readable at `frame`; the decoder never reads beyond it.
    MpegDecodeResult (*decode)(const uint8_t* frame, uint32_t length, void* pcm);
};

// [arithmetic 0 float, 1 fixed][rate 0 own, 1 8 kHz]. [1][0] decodes layers I and II
// only; both 8 kHz cells run the floating-point decoder.
extern const MpegDecoderEntryPoints gMpegDecoderVariants[2][2];

int32_t FindMpegFrameHeader(const uint8_t* data, uint32_t length, MpegFrameHeader* header,
                            int32_t* bitrate, int32_t* skip);
int32_t ParseMpegFrameHeader(const uint8_t* data, int32_t length, MpegFrameHeader* header,
                             int32_t* bitrate);
int32_t ComputeMpegFrameLength(const uint8_t* data, int32_t length, MpegFrameHeader* header);

int32_t InitMpegDecoder(const MpegFrameHeader* header, int32_t frameBytes, int32_t reduction,
                        int32_t reserved, uint32_t outputMode, int32_t frequencyLimit);
int32_t GetMpegOutputFormat(MpegOutputFormat* out);
MpegDecodeResult DecodeMpegFrame(const uint8_t* frame, uint32_t length, void* pcm);

// Equaliser: 32 linear per-subband gains and a switch. Writers (any thread)
// publish a whole set; the decoder picks the newest complete set up at the
// start of a synthesis slot, never a half-written one.
void SetEqualizerGains(const float gains[32]);
void SetEqualizerEnabled(int32_t enabled);

// Spectrum feed: per granule of two-channel output, the sum over 18 slots of
// the absolute subband samples (32768 scale, before the equaliser).
struct SpectrumFrame {
    float left[32];
    float right[32];
};
constexpr int32_t kSpectrumRingSize = 512;
extern SpectrumFrame gSpectrumRing[kSpectrumRingSize];

// Index of the entry being written next (0..511); advanced after the entry is complete.
extern std::atomic<int32_t> gSpectrumWriteIndex;
// Copies entry `index` whole. False when the entry was being rewritten while
// it was copied (the copy is then unusable; take an older entry).
bool ReadSpectrumFrame(int32_t index, SpectrumFrame* out);
