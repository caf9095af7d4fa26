// Finding, unpacking and measuring MPEG audio frame headers.
#include "mpegaudio/mpeg_local.h"

#include <algorithm>

// Locates a frame header, unpacks its four bytes and works out the frame's length and bitrate.
// FindMpegFrameHeader scans for a sync pattern and hands that position to ParseMpegFrameHeader,
// which gets the length from ComputeMpegFrameLength and then the bitrate. With a table bitrate the
// length is computed; with bitrate index 0 it is measured by searching for matching headers.
// Lengths leave out the padding of the frame itself, so callers have to add it.
const int16_t kMpegBitrates[3][2][16] = {
    {   // layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    },
    {   // layer II
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    },
    {   // layer III
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    },
};

// Sample rates divided by 50, which keeps the length formulas in small integers: 882 stands for
// 44100 Hz.
const int16_t kMpegRate50[2][4] = {{441, 480, 320, -999}, {882, 960, 640, -999}};
const int32_t kMpegRateHz[2][4] = {{22050, 24000, 16000, 1}, {44100, 48000, 32000, 1}};

namespace {

int LayerRow(int32_t layerCode) { return layerCode == 3 ? 0 : layerCode == 2 ? 1 : 2; }

// The factor F of "F x K / R50" for a table bitrate; layer I is handled apart.
int32_t LengthFactor(const MpegFrameHeader& h) {
    if (h.layerCode == 2) return 2880;
    if (h.id == 1 || h.syncKind == 2) return 2880;
    return 1440;
}

void Unpack(const uint8_t* d, MpegFrameHeader* h) {
    h->id = (d[1] >> 3) & 1;
    h->layerCode = (d[1] >> 1) & 3;
    h->protectionBit = d[1] & 1;
    h->bitrateIndex = d[2] >> 4;
    h->sampleRateIndex = (d[2] >> 2) & 3;
    h->paddingBit = (d[2] >> 1) & 1;
    h->privateBit = d[2] & 1;
    h->mode = d[3] >> 6;
    h->modeExtension = (d[3] >> 4) & 3;
    h->copyright = (d[3] >> 3) & 1;
    h->original = (d[3] >> 2) & 1;
    h->emphasis = d[3] & 3;
}

// Free format: the distance to the next frame whose two first header bytes
// repeat, confirmed by a consistent chain of frames to the end of the buffer.
int32_t FreeFormatLength(const uint8_t* d, int32_t length, const MpegFrameHeader& h) {
    const int32_t slot = h.layerCode == 3 ? 4 : 1;
    const int32_t pad = h.paddingBit;
    const int32_t limit = length - 3;
    int32_t start = 24;
    while (start < 2000) {
        int32_t p = 0;
        for (int32_t i = start; i < limit; ++i) {
            if (d[i] == d[0] && d[i + 1] == d[1]) {
                p = i;
                break;
            }
        }
        // With no match p stays 0, so the candidate is not positive and the search ends. Otherwise
        // this frame's own padding is taken off: a padded layer III frame with p = 418 gives 417.
        const int32_t candidate = p - pad * slot;
        if (candidate <= 0) return 0;
        int32_t q = p;
        int32_t count = 0;
        bool ok = true;
        while (q <= limit) {
            if (d[q] != d[0] || d[q + 1] != d[1]) {
                ok = false;
                break;
            }
            ++count;
            // Padding may differ from frame to frame, so the step uses the padding bit of the
            // frame at q. The bound q <= length - 3 keeps d[q + 2] inside the buffer.
            q += candidate + slot * ((d[q + 2] >> 1) & 1);
        }
        if (ok && count > 0) return candidate;
        // A repeat that fails the chain was probably audio data, so the search goes on just past
        // it.
        start = p + 1;
    }
    return 0;
}

}  // namespace

// Returns 0 for a header it cannot use, though the fields may already be filled by then. Bitrate
// index 15 also ends in 0, because its table entry is 0.
int32_t ComputeMpegFrameLength(const uint8_t* data, int32_t length, MpegFrameHeader* header) {
    header->syncKind = 0;
    length = std::min(length, 10000);
    if (data == nullptr || length < 4) return 0;
    if (data[0] != 0xFF) return 0;
    const int nibble = data[1] >> 4;
    if (nibble != 0xF && nibble != 0xE) return 0;
    header->syncKind = nibble == 0xF ? 1 : 2;
    Unpack(data, header);
    if (header->layerCode == 0) return 0;
    // The reserved rate would divide by zero in the MPEG-2.5 set-up; refuse it here.
    if (header->sampleRateIndex == 3) return 0;
    const int32_t r50 = kMpegRate50[header->id][header->sampleRateIndex];
    if (header->bitrateIndex > 0) {
        const int32_t k = kMpegBitrates[LayerRow(header->layerCode)][header->id][header->bitrateIndex];
        if (header->layerCode == 3) return 4 * (240 * k / r50);
        return LengthFactor(*header) * k / r50;
    }
    return FreeFormatLength(data, length, *header);
}

int32_t ParseMpegFrameHeader(const uint8_t* data, int32_t length, MpegFrameHeader* header,
                             int32_t* bitrate) {
    *bitrate = 0;
    const int32_t len = ComputeMpegFrameLength(data, length, header);
    if (len <= 0) return len;
    const MpegFrameHeader& h = *header;
    if (h.bitrateIndex > 0) {
        *bitrate = kMpegBitrates[LayerRow(h.layerCode)][h.id][h.bitrateIndex] * 1000;
    } else {
        // Inverts the length formula in 64 bits, as 10000 x 960 x 1000 exceeds 32. The result is
        // not rounded to a table rate: 417 bytes of MPEG-1 layer III at 44100 Hz give 127706.
        const int64_t r50 = kMpegRate50[h.id][h.sampleRateIndex];
        if (h.layerCode == 3) {
            *bitrate = static_cast<int32_t>(len * r50 * 1000 / 960);
        } else if (h.layerCode == 1 && h.id == 0 && h.syncKind == 2) {
            *bitrate = static_cast<int32_t>(len * r50 * 500 / 1440);
        } else {
            *bitrate = static_cast<int32_t>(len * r50 * 1000 / LengthFactor(h));
        }
    }
    return len;
}

// Stops at the first sync pattern even if that header turns out unusable; to go on, the caller
// must resume past *skip. Without a pattern the outputs stay untouched.
int32_t FindMpegFrameHeader(const uint8_t* data, uint32_t length, MpegFrameHeader* header,
                            int32_t* bitrate, int32_t* skip) {
    if (data == nullptr || length < 4) return 0;
    for (uint32_t i = 0; i + 4 <= length; ++i) {
        if (data[i] == 0xFF && ((data[i + 1] >> 4) == 0xF || (data[i + 1] >> 4) == 0xE)) {
            *skip = static_cast<int32_t>(i);
            const uint32_t rest = std::min<uint32_t>(length - i, 0x7FFFFFFF);
            return ParseMpegFrameHeader(data + i, static_cast<int32_t>(rest), header, bitrate);
        }
    }
    return 0;
}
