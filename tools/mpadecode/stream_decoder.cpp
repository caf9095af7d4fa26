/*
 * Walks a buffer of MPEG audio frame by frame and turns it into PCM. FindNextFrame supplies the
 * first position and the restart points, while in between the position moves by the byte count the
 * decoder reports. Decoded frames gather in one block that goes to the sink, or to the result when
 * there is none. The chosen decoder must be initialised before it decodes, and again after a frame
 * it could not decode.
 */
#include "tools/mpadecode/stream_decoder.h"

#include <cstring>

long FindNextFrame(const uint8_t* data, size_t size, size_t from, MpegFrameHeader* header, int32_t* length) {
    while (from + 4 <= size) {
        int32_t bitrate = 0, skip = -1;
        const size_t rest = size - from;
        const uint32_t window = rest > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(rest);
        const int32_t len = FindMpegFrameHeader(data + from, window, header, &bitrate, &skip);
        if (skip < 0) return -1;
        if (len > 0) {
            *length = len;
            return static_cast<long>(from) + skip;
        }
        // The header found has no usable length, so the search restarts one byte past it: from 10
        // with skip 5 goes on at 16.
        from += static_cast<size_t>(skip) + 1;
    }
    return -1;
}

bool DecodeStream(const uint8_t* data, size_t size, const StreamDecodeOptions& options, StreamDecodeResult* result) {
    if (options.arithmetic < 0 || options.arithmetic > 1 || options.rate < 0 || options.rate > 1) return false;
    const MpegDecoderEntryPoints& decoder = gMpegDecoderVariants[options.arithmetic][options.rate];
    MpegFrameHeader header{};
    int32_t frameLength = 0;
    long pos = FindNextFrame(data, size, 0, &header, &frameLength);
    if (options.initHeader != nullptr) {
        header = *options.initHeader;
    }
    // Frames are decoded side by side into one block, handed on when full.
    constexpr size_t kFrameMax = 1152 * 2 * 2;
    // Room for 64 frames of at most 4608 bytes (1152 samples, 2 channels, 2 bytes each).
    std::vector<uint8_t> block(64 * kFrameMax);
    size_t used = 0;
    auto flush = [&]() {
        bool ok = true;
        if (used > 0) {
            if (options.sink) ok = options.sink(block.data(), used);
            else result->pcm.insert(result->pcm.end(), block.begin(), block.begin() + static_cast<long>(used));
        }
        used = 0;
        return ok;
    };
    bool ready = false;
    bool everReady = false;
    while (pos >= 0 && static_cast<size_t>(pos) < size && result->frames < options.maxFrames) {
        if (!ready) {
            if (!decoder.init(&header, frameLength, options.reduction, 0, options.outputMode,
                              options.frequencyLimit)) {
                pos = FindNextFrame(data, size, static_cast<size_t>(pos) + 1, &header, &frameLength);
                continue;
            }
            // A later init leaves the reported format alone.
            if (!everReady) decoder.getFormat(&result->format);
            ready = everReady = true;
        }
        const size_t rest = size - static_cast<size_t>(pos);
        const uint32_t window = rest > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(rest);
        // The decoder writes straight into the block, so space for a largest frame must be free
        // before the call.
        if (used + kFrameMax > block.size() && !flush()) return false;
        const MpegDecodeResult r = decoder.decode(data + pos, window, block.data() + used);
        if (r.bytesConsumed == 0) {
            ready = false;
            ++result->resyncs;
            // Searching from the next byte keeps the same bad header from being found again.
            pos = FindNextFrame(data, size, static_cast<size_t>(pos) + 1, &header, &frameLength);
            if (options.initHeader != nullptr) header = *options.initHeader;
            continue;
        }
        used += r.pcmBytes;
        ++result->frames;
        pos += r.bytesConsumed;
    }
    // The flush comes first so that the last, partly filled block is still delivered.
    return flush() && everReady;
}
