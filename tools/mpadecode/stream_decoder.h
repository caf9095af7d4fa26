// Decodes a whole MPEG audio stream held in memory through a cell of the
// decoder table ([0][0] unless asked otherwise), the way the player's decoder stage drives it: find a frame,
// init, decode frame after frame, and on an undecodable frame look for the
// next sync and init again.
#pragma once

#include "mpegaudio/mpegaudio.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct StreamDecodeOptions {
    // Cell of gMpegDecoderVariants: [arithmetic][rate].
    int32_t arithmetic = 0;
    int32_t rate = 0;
    int32_t reduction = 0;
    uint32_t outputMode = 0;
    int32_t frequencyLimit = 24000;
    size_t maxFrames = static_cast<size_t>(-1);
    // Initialise with this header instead of the first one found (a stream
    // whose first frames have another channel layout than the rest).
    const MpegFrameHeader* initHeader = nullptr;
    // Receives the PCM, a block of frames at a time, instead of the result's buffer; false stops decoding.
    std::function<bool(const uint8_t* pcm, size_t bytes)> sink;
};

struct StreamDecodeResult {
    std::vector<uint8_t> pcm;
    MpegOutputFormat format{};  // of the first successful init
    size_t frames = 0;
    size_t resyncs = 0;
};

// Offset of the next frame header with a usable length at or after `from`, or -1.
long FindNextFrame(const uint8_t* data, size_t size, size_t from, MpegFrameHeader* header, int32_t* length);

// Decodes everything; false when no frame could be initialised or the sink refused data.
bool DecodeStream(const uint8_t* data, size_t size, const StreamDecodeOptions& options, StreamDecodeResult* result);
