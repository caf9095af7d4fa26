// Layer III front half: header and side information, the bit reservoir,
// scale factors and Huffman decoding into integers.
#include "mpegaudio/layer3_local.h"

#include <algorithm>
#include <cstring>

// Turns one layer III frame into PCM, with state kept in globals that carries over from frame to
// frame. The header and side information go into gLayer3Frame and gLayer3GranuleInfo, while the
// main data is appended to gMainDataBuffer, where it may begin in bytes left by earlier frames. A
// granule then passes through scale factors, Huffman decoding, dequantisation, stereo processing
// and alias reduction before the transform routine produces the samples. Frames must come in
// stream order, because the reservoir, the granule slot and the overlap of the previous granule
// feed the next one.
Layer3GranuleInfo gLayer3GranuleInfo[2][2];
Layer3ScaleFactors gLayer3ScaleFactors[2][2];
IntensityPartitionInfo gIntensityInfo;
Layer3FrameState gLayer3Frame;
// Indexed by granule slot, then channel. The transform replaces the count of non-zero lines with
// the extent of the overlap it leaves behind, and the next granule reads that from the other slot.
int32_t gNonzeroCount[2][2];
// An MPEG-2 frame holds one granule, so the slot alternates between frames to keep the previous
// granule's overlap in the other one. MPEG-1 gets the same effect by using slots 0 and 1 in each
// frame.
int32_t gGranuleSlot;
int32_t gLayer3Quantized[2][576];

uint8_t gMainDataBuffer[kMainDataBufferSize];
int32_t gMainDataFill;
// Byte offset where the current frame's main data begins; negative when the frame reaches back
// further than the buffer does.
int32_t gMainDataStart;
int32_t gMainDataBitPos;
MpegFrameRoutine gLayer3FrameRoutine = nullptr;

MpegDecodeResult Layer3DecodeFrame(const uint8_t* frame, uint32_t length, void* pcm) {
    if (gLayer3FrameRoutine == nullptr) return {0, 0};
    return gLayer3FrameRoutine(frame, length, pcm);
}

namespace {

// The reads follow the bitstream order, so moving one shifts every field after it. A granule takes
// 59 bits in MPEG-1 and 63 in MPEG-2, whichever window branch is taken.
void ReadGranuleInfo(Layer3GranuleInfo& g, bool mpeg1) {
    g.part23Length = static_cast<int32_t>(ReadBits(12));
    g.bigValues = static_cast<int32_t>(ReadBits(9));
    g.globalGain = static_cast<int32_t>(ReadBits(8));
    g.scalefacCompress = static_cast<int32_t>(ReadBits(mpeg1 ? 4 : 9));
    g.windowSwitching = static_cast<int32_t>(ReadBits(1));
    if (g.windowSwitching) {
        g.blockType = static_cast<int32_t>(ReadBits(2));
        g.mixedBlock = static_cast<int32_t>(ReadBits(1));
        g.tableSelect[0] = static_cast<int32_t>(ReadBits(5));
        g.tableSelect[1] = static_cast<int32_t>(ReadBits(5));
        for (int w = 0; w < 3; ++w) g.subblockGain[w] = static_cast<int32_t>(ReadBits(3));
        // With window switching the region sizes are implied, not sent. Both pairs add up to 20,
        // so region 1 ends at long band 21 either way.
        if (!mpeg1 && g.blockType == 2) {
            g.region0Count = 5;
            g.region1Count = 15;
        } else {
            g.region0Count = 7;
            g.region1Count = 13;
        }
    } else {
        g.blockType = 0;
        g.mixedBlock = 0;
        for (int i = 0; i < 3; ++i) g.tableSelect[i] = static_cast<int32_t>(ReadBits(5));
        g.region0Count = static_cast<int32_t>(ReadBits(4));
        g.region1Count = static_cast<int32_t>(ReadBits(3));
    }
    // MPEG-2 does not send this flag; ReadScaleFactorsMpeg2 derives it from scalefacCompress.
    g.preflag = mpeg1 ? static_cast<int32_t>(ReadBits(1)) : 0;
    g.scalefacScale = static_cast<int32_t>(ReadBits(1));
    g.count1TableSelect = static_cast<int32_t>(ReadBits(1));
    // Mix offset and the 1/sqrt(2) of mid/side decoding ride on the gain.
    // (The mix offset halves two channels before they are added; a
    // single-channel frame has nothing to add.)
    g.globalGain += (gLayer3Frame.channels == 2 ? gGainOffset : 0) - (gLayer3Frame.midSide ? 2 : 0);
}

void FillSilence(void* pcm) { std::memset(pcm, gLayer3FillByte, static_cast<size_t>(gLayer3PcmBytes)); }

// The shared frame path; `mpeg1` selects the syntax.
MpegDecodeResult DecodeFrame(const uint8_t* frame, uint32_t length, void* pcm, bool mpeg1) {
    if (frame == nullptr || length < 4) return {0, 0};
    MpegBitReader& r = gMpegBitReader;
    BitReaderStart(r, frame, 0, length);
    const uint32_t sync = ReadBits(12);
    int32_t mpeg25 = 0;
    // MPEG 2.5 clears the last of the 12 sync bits.
    if (sync == 0xFFE && !mpeg1) mpeg25 = 1;
    else if (sync != 0xFFF) return {0, 0};

    Layer3FrameState& f = gLayer3Frame;
    f.id = static_cast<int32_t>(ReadBits(1));
    ReadBits(2);  // layer: configured by init
    const int32_t protection = static_cast<int32_t>(ReadBits(1));
    const int32_t bitrateIndex = static_cast<int32_t>(ReadBits(4));
    f.sampleRateIndex = static_cast<int32_t>(ReadBits(2));
    f.padding = static_cast<int32_t>(ReadBits(1));
    ReadBits(1);  // private bit
    f.mode = static_cast<int32_t>(ReadBits(2));
    f.modeExtension = static_cast<int32_t>(ReadBits(2));
    // The extension bits have a meaning in joint stereo alone; clearing them keeps midSide and
    // intensity off in the other modes.
    if (f.mode != 1) f.modeExtension = 0;
    f.midSide = (f.modeExtension >> 1) & 1;
    f.intensity = f.modeExtension & 1;
    f.crcLength = protection ? 0 : 2;
    // Skips the last 4 header bits, plus the 16-bit CRC when there is one. The CRC is not checked.
    ReadBits(protection ? 4 : 20);
    f.mpeg25 = mpeg25;
    f.mpeg1 = mpeg1 ? 1 : 0;
    f.channels = f.mode == 3 ? 1 : 2;
    // Forbidden bitrate and reserved rate: no length can be derived.
    if (bitrateIndex == 15 || f.sampleRateIndex == 3) return {0, 0};
    // Index 0 is free format: the header gives no length, so frameLength keeps the value it
    // already holds.
    if (bitrateIndex != 0) {
        const int32_t k = kMpegBitrates[2][f.id][bitrateIndex];
        const int32_t r50 = kMpegRate50[f.id][f.sampleRateIndex];
        // This is 144 * bitrate / sample rate with the bitrate in kbit/s and the rate in units of
        // 50 Hz: 128 kbit/s at 44100 Hz gives 2880 * 128 / 882 = 417 bytes. MPEG-2 has half the
        // samples per frame, hence 1440; MPEG 2.5 also halves the rates, which brings the factor
        // back to 2880.
        f.frameLength = ((f.id == 1 || mpeg25) ? 2880 : 1440) * k / r50;
    }

    int32_t sideBytes;
    if (mpeg1) {
        f.mainDataBegin = static_cast<int32_t>(ReadBits(9));
        ReadBits(f.channels == 1 ? 5 : 3);
        for (int c = 0; c < f.channels; ++c) f.scfsi[c] = static_cast<int32_t>(ReadBits(4));
        for (int g = 0; g < 2; ++g)
            for (int c = 0; c < f.channels; ++c) ReadGranuleInfo(gLayer3GranuleInfo[g][c], true);
        // Two channels take 9 + 3 + 2*4 + 4*59 = 256 bits, or 32 bytes; one channel takes 9 + 5 +
        // 4 + 2*59 = 136 bits, or 17 bytes.
        sideBytes = f.channels == 1 ? 17 : 32;
    } else {
        f.mainDataBegin = static_cast<int32_t>(ReadBits(8));
        ReadBits(f.channels == 1 ? 1 : 2);
        f.scfsi[0] = f.scfsi[1] = 0;
        for (int c = 0; c < f.channels; ++c) ReadGranuleInfo(gLayer3GranuleInfo[gGranuleSlot][c], false);
        sideBytes = f.channels == 1 ? 9 : 17;
    }
    const int32_t headerBytes = 4 + f.crcLength + sideBytes;
    if (static_cast<uint32_t>(headerBytes) > length) return {0, 0};

    const int32_t frameBytes = f.frameLength + f.padding;
    const int32_t n = frameBytes - headerBytes;
    if (n < 0) return {0, 0};

    // Keep only what the next frames may reach back to when the new main
    // data would not fit (or the reservoir has grown large).
    if (gMainDataFill > 6692 || gMainDataFill + n > kMainDataBufferSize) {
        const int32_t keep = std::min(f.mainDataBegin, gMainDataFill);
        // The kept tail may overlap its new place at the front of the buffer, so this has to be
        // memmove.
        std::memmove(gMainDataBuffer, gMainDataBuffer + gMainDataFill - keep, static_cast<size_t>(keep));
        gMainDataFill = keep;
    }
    if (n > kMainDataBufferSize - gMainDataFill) return {0, 0};
    gMainDataStart = gMainDataFill - f.mainDataBegin;
    // A frame cut short by the end of the input contributes zeros for its missing bytes.
    const int32_t present = std::clamp(static_cast<int32_t>(std::min<uint32_t>(length, 0x7FFFFFFF)) - headerBytes, 0, n);
    std::memcpy(gMainDataBuffer + gMainDataFill, frame + headerBytes, static_cast<size_t>(present));
    std::memset(gMainDataBuffer + gMainDataFill + present, 0, static_cast<size_t>(n - present));
    // The fill advances even if this frame turns out unplayable, since later frames may reach back
    // into its bytes.
    gMainDataFill += n;

    const uint32_t consumed = std::min<uint32_t>(static_cast<uint32_t>(frameBytes), length);
    // The reservoir lacks the start of this frame's data, as happens when decoding begins in
    // mid-stream. The frame is consumed and counts as silence, so output keeps its timing.
    if (gMainDataStart < 0) {
        FillSilence(pcm);
        if (!mpeg1) gGranuleSlot ^= 1;
        return {consumed, static_cast<uint32_t>(gLayer3PcmBytes)};
    }
    gMainDataBitPos = 8 * gMainDataStart;
    if (mpeg1) {
        DecodeLayer3Granule(pcm, 0);
        DecodeLayer3Granule(static_cast<uint8_t*>(pcm) + gLayer3PcmBytes / 2, 1);
    } else {
        DecodeLayer3Granule(pcm, gGranuleSlot);
        gGranuleSlot ^= 1;
    }
    return {consumed, static_cast<uint32_t>(gLayer3PcmBytes)};
}

// Bit widths of the scale factors for the lower and upper bands, indexed by scalefacCompress: 11
// gives 3 bits below and 1 bit above.
const uint8_t kSlen1[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
const uint8_t kSlen2[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};

inline int32_t ReadFactor(int len) { return len ? static_cast<int32_t>(ReadBits(len)) : 0; }

// For granule 0 the caller passes the same object as out and granule0. That works because reuse
// needs granule 1.
void ReadScaleFactorsMpeg1(Layer3ScaleFactors& out, const Layer3GranuleInfo& info, int32_t scfsi,
                           int32_t granule, const Layer3ScaleFactors& granule0) {
    const int s1 = kSlen1[info.scalefacCompress & 15], s2 = kSlen2[info.scalefacCompress & 15];
    if (info.blockType == 2) {
        int first = 0;
        if (info.mixedBlock) {
            for (int b = 0; b < 8; ++b) out.longFactors[b] = ReadFactor(s1);
            first = 3;
        }
        for (int b = first; b < 12; ++b) {
            const int len = b < 6 ? s1 : s2;
            for (int w = 0; w < 3; ++w) out.shortFactors[w][b] = ReadFactor(len);
        }
        return;
    }
    static const int kGroupStart[5] = {0, 6, 11, 16, 21};
    for (int group = 0; group < 4; ++group) {
        const int len = group < 2 ? s1 : s2;
        // The first group is the highest of the four scfsi bits, so a value of 8 reuses bands 0 to
        // 5 and reads the rest.
        const bool reuse = granule == 1 && ((scfsi >> (3 - group)) & 1);
        for (int b = kGroupStart[group]; b < kGroupStart[group + 1]; ++b) {
            out.longFactors[b] = reuse ? granule0.longFactors[b] : ReadFactor(len);
        }
    }
}

// Partition counts [row][long, short, mixed][4].
const uint8_t kPartitionCounts[6][3][4] = {
    {{6, 5, 5, 5}, {3, 3, 3, 3}, {6, 3, 3, 3}},   {{6, 5, 7, 3}, {3, 3, 4, 2}, {6, 3, 4, 2}},
    {{11, 10, 0, 0}, {6, 6, 0, 0}, {6, 3, 6, 0}}, {{7, 7, 7, 0}, {4, 4, 4, 0}, {6, 5, 4, 0}},
    {{6, 6, 6, 3}, {4, 3, 3, 2}, {6, 4, 3, 2}},   {{8, 8, 5, 0}, {5, 4, 3, 0}, {6, 6, 3, 0}},
};

// Here scalefacCompress encodes up to four field widths, and its range selects the row of
// partition counts. For example 213 is below 400: 213 >> 4 = 13 gives widths 2 and 3, and 213 & 15
// = 5 gives 1 and 1.
void ReadScaleFactorsMpeg2(Layer3ScaleFactors& out, Layer3GranuleInfo& info, int32_t intensityRight,
                           IntensityPartitionInfo& partitions) {
    int lens[4] = {0, 0, 0, 0};
    int row;
    const int v = info.scalefacCompress;
    if (!intensityRight) {
        if (v < 400) {
            lens[0] = (v >> 4) / 5; lens[1] = (v >> 4) % 5; lens[2] = (v & 15) >> 2; lens[3] = v & 3;
            row = 0;
            info.preflag = 0;
        } else if (v < 500) {
            const int d = v - 400;
            lens[0] = (d >> 2) / 5; lens[1] = (d >> 2) % 5; lens[2] = d & 3;
            row = 1;
            info.preflag = 0;
        } else {
            const int d = v - 500;
            lens[0] = d / 3; lens[1] = d % 3;
            row = 2;
            info.preflag = 1;
            // In the mixed layout the first width serves both the six long bands and the first
            // three short bands, so it fills two partitions and the second width moves up to the
            // third.
            if (info.blockType == 2 && info.mixedBlock) { lens[2] = lens[1]; lens[1] = lens[0]; }
        }
    } else {
        // The right channel of an intensity frame spends the lowest bit on the intensity scale and
        // the rest on widths: 201 gives scale 1 and d = 100, hence widths 2, 4 and 4.
        partitions.intensityScale = v & 1;
        const int d = v >> 1;
        if (d < 180) {
            lens[0] = d / 36; lens[1] = (d % 36) / 6; lens[2] = (d % 36) % 6;
            row = 3;
        } else if (d < 244) {
            const int e = d - 180;
            lens[0] = e >> 4; lens[1] = (e >> 2) & 3; lens[2] = e & 3;
            row = 4;
        } else {
            const int e = d - 244;
            lens[0] = e / 3; lens[1] = e % 3;
            row = 5;
        }
        info.preflag = 0;
    }
    const int kind = info.blockType == 2 ? (info.mixedBlock ? 2 : 1) : 0;
    const uint8_t* counts = kPartitionCounts[row][kind];
    if (intensityRight) {
        for (int i = 0; i < 3; ++i) {
            partitions.bandCount[i] = counts[i];
            partitions.lengths[i] = lens[i];
        }
        // The loops below record widths just for the bands they read, so without clearing, widths
        // from an earlier block type would remain.
        std::memset(partitions.longLength, 0, sizeof partitions.longLength);
        std::memset(partitions.shortLength, 0, sizeof partitions.shortLength);
    }
    int longBand = 0, shortBand = 0;
    if (kind == 0) {
        for (int p = 0; p < 4; ++p)
            for (int i = 0; i < counts[p] && longBand < 21; ++i, ++longBand) {
                out.longFactors[longBand] = ReadFactor(lens[p]);
                if (intensityRight) partitions.longLength[longBand] = static_cast<int8_t>(lens[p]);
            }
        // The partitions cover 21 long bands; the entries above them have no factor in the stream
        // and must read as zero.
        for (; longBand < 23; ++longBand) out.longFactors[longBand] = 0;
        return;
    }
    int p = 0;
    int remaining = counts[0];
    if (kind == 2) {
        // Mixed: the first count covers six long bands, then short bands from 3.
        for (; longBand < 6; ++longBand) {
            out.longFactors[longBand] = ReadFactor(lens[0]);
            if (intensityRight) partitions.longLength[longBand] = static_cast<int8_t>(lens[0]);
        }
        p = 1;
        remaining = counts[1];
        shortBand = 3;
    }
    for (; p < 4; ++p, remaining = p < 4 ? counts[p] : 0) {
        for (int i = 0; i < remaining && shortBand < 12; ++i, ++shortBand) {
            for (int w = 0; w < 3; ++w) out.shortFactors[w][shortBand] = ReadFactor(lens[p]);
            if (intensityRight) partitions.shortLength[shortBand] = static_cast<int8_t>(lens[p]);
        }
    }
    for (; shortBand < 13; ++shortBand)
        for (int w = 0; w < 3; ++w) out.shortFactors[w][shortBand] = 0;
}

inline void EnsureBits(MpegBitReader& r, int n) {
    if (r.bitCount < n) BitReaderFill(r);
}

// The next n bits when the caller has made sure they are loaded.
inline uint32_t TakeBits(MpegBitReader& r, int n) {
    // The unread bits are the low bitCount bits of the accumulator, next bit on top. With 20
    // loaded, taking 5 leaves 15, and the shift by 15 brings the wanted five to the bottom. Taking
    // 0 yields 0.
    r.bitCount -= n;
    return static_cast<uint32_t>(r.accumulator >> r.bitCount) & ((1u << n) - 1u);
}

// Applies the sign bit that follows a non-zero value; a zero value has none.
// Without branches: the signs are as good as random.
inline int32_t TakeSign(MpegBitReader& r, int32_t v) {
    // For v = 5 and a set sign bit, negative is -1 and (5 ^ -1) + 1 = -5. For v = 0 the mask is 0,
    // so no bit is consumed and the result stays 0.
    const int32_t present = v != 0;
    r.bitCount -= present;
    const int32_t negative = -static_cast<int32_t>((r.accumulator >> r.bitCount) & static_cast<uint32_t>(present));
    return (v ^ negative) - negative;
}

inline uint32_t PeekBits(const MpegBitReader& r, int n) {
    return static_cast<uint32_t>(r.accumulator >> (r.bitCount - n)) & ((1u << n) - 1u);
}

}  // namespace

void DecodeBigValues(int32_t* out, int32_t lines, int32_t table, int64_t guardBits) {
    if (lines < 2) return;
    const HuffmanTable& h = gHuffmanTables[table & 31];
    const int pairs = lines / 2;
    // A table of this kind codes nothing but zeros and uses no bits.
    if (h.kind == 0) {
        std::memset(out, 0, sizeof(int32_t) * 2 * pairs);
        return;
    }
    MpegBitReader& r = gMpegBitReader;
    const int32_t root = gHuffmanRoot[h.tree];
    const int linbits = h.linbits;
    for (int i = 0; i < pairs; ++i) {
        // A pair takes at most 19 code bits and two values of 13 linbits
        // and a sign each: one fill covers it.
        if (r.bitCount < 48) BitReaderFill(r);
        // The root packs the first lookup's width above its 16-bit offset. An entry with the top
        // bit set links to a further table in the same way; otherwise it is a leaf, where 0x512
        // means 5 bits used, x = 1 and y = 2.
        uint32_t offset = root & 0xFFFF;
        int width = root >> 16;
        uint32_t e;
        for (;;) {
            e = gHuffmanLookup[offset + PeekBits(r, width)];
            if (!(e & 0x80000000u)) {
                // A lookup may peek at more bits than the code has, so just the code's own length
                // is removed.
                r.bitCount -= (e >> 8) & 31;
                break;
            }
            r.bitCount -= width;
            offset = e & 0xFFFF;
            width = (e >> 16) & 31;
        }
        int32_t x = (e >> 4) & 15, y = e & 15;
        // Escape bits without branches (taking 0 bits reads nothing): in the
        // tables with linbits, 15 comes often and unpredictably.
        x += static_cast<int32_t>(TakeBits(r, x == 15 ? linbits : 0));
        // The stream order is x escape, x sign, y escape, y sign. With 4 linbits, an x of 15
        // followed by 0011 becomes 18 before its sign is applied.
        x = TakeSign(r, x);
        y += static_cast<int32_t>(TakeBits(r, y == 15 ? linbits : 0));
        y = TakeSign(r, y);
        out[2 * i] = x;
        out[2 * i + 1] = y;
        // Stopping here leaves the remaining lines unwritten; DecodeLayer3Granule makes the same
        // comparison afterwards and clears the whole channel.
        if (BitReaderPosition(r) > guardBits) return;
    }
}

// Decodes quadruples of values -1, 0 or 1 until the lines or the granule's bits run out. Returns
// how many lines from out on may be non-zero, counted in pairs, or 0 if there are none.
int32_t DecodeCount1(int32_t* out, int32_t lines, int32_t bitsLeft, int32_t tableB, int64_t guardBits) {
    MpegBitReader& r = gMpegBitReader;
    const int quads = lines / 4;
    int last = -1;
    int stored = -1;
    for (int i = 0; i < quads; ++i) {
        int value;
        if (tableB) {
            if (bitsLeft < 4) break;
            EnsureBits(r, 8);
            // Table B is a plain 4-bit code with inverted bits: 1111 means four zeros and 0000
            // four non-zero values.
            value = static_cast<int>(ReadBitsFrom(r, 4)) ^ 15;
            bitsLeft -= 4;
        } else {
            if (bitsLeft <= 0) break;
            EnsureBits(r, 10);
            const uint8_t* entry = gCount1TableA[PeekBits(r, 6)];
            r.bitCount -= entry[0];
            bitsLeft -= entry[0];
            value = entry[1];
        }
        // The code took at most 6 of the 10 bits loaded; the signs need 4 more.
        int32_t q[4];
        for (int k = 0; k < 4; ++k) {
            q[k] = TakeSign(r, (value >> (3 - k)) & 1);
            bitsLeft -= q[k] != 0;
        }
        for (int k = 0; k < 4; ++k) out[4 * i + k] = q[k];
        stored = i;
        if (value) last = i;
        if (BitReaderPosition(r) > guardBits) break;
    }
    if (bitsLeft < 0 && stored >= 0) {
        // The last quadruple ran past this granule's bits: it belongs to nothing.
        for (int k = 0; k < 4; ++k) out[4 * stored + k] = 0;
        // The dropped quadruple was also the last non-zero one, so the search goes back to find an
        // earlier one.
        if (last == stored) {
            last = -1;
            for (int i = stored - 1; i >= 0; --i)
                if (out[4 * i] | out[4 * i + 1] | out[4 * i + 2] | out[4 * i + 3]) { last = i; break; }
        }
    }
    if (last < 0) return 0;
    int result = 4 * last + 4;
    // With last = 2 the count is 12, or 10 if the final pair is zero.
    if (out[4 * last + 2] == 0 && out[4 * last + 3] == 0) result -= 2;
    return result;
}

// Works in stages over all channels, because stereo processing needs both spectra dequantised.
// gMainDataBitPos must point at the first channel's data on entry and ends at the next granule's.
void DecodeLayer3Granule(void* pcm, int32_t g) {
    const Layer3FrameState& f = gLayer3Frame;
    MpegBitReader& r = gMpegBitReader;
    for (int c = 0; c < f.channels; ++c) {
        Layer3GranuleInfo& info = gLayer3GranuleInfo[g][c];
        int32_t* q = gLayer3Quantized[c];
        // Each channel starts at its own bit position, whatever the previous one used.
        const uint32_t bytePos = static_cast<uint32_t>(gMainDataBitPos) >> 3;
        const int dropped = gMainDataBitPos & 7;
        BitReaderStart(r, gMainDataBuffer, bytePos, static_cast<uint32_t>(gMainDataFill));
        // The reader starts on a whole byte, so the 0 to 7 leading bits that belong to the
        // previous channel are thrown away after a fill.
        if (dropped) {
            BitReaderFill(r);
            r.bitCount -= dropped;
        }
        gMainDataBitPos += info.part23Length;
        // Past this, the channel has run well beyond its own bits: damaged data.
        const int64_t guardBits = static_cast<int64_t>(gMainDataBitPos) + 32;

        if (f.mpeg1) {
            ReadScaleFactorsMpeg1(gLayer3ScaleFactors[g][c], info, f.scfsi[c], g, gLayer3ScaleFactors[0][c]);
        } else {
            ReadScaleFactorsMpeg2(gLayer3ScaleFactors[g][c], info, f.intensity && c == 1, gIntensityInfo);
        }

        const int decodeLimit = gLayer3DecodeLimit;
        const int b0 = info.region0Count;
        const int b1 = info.region0Count + info.region1Count + 1;
        int r1 = b0 < 22 ? gLongBandEnd[b0] : 576;
        int r2 = b1 < 22 ? gLongBandEnd[b1] : 576;
        const int big = std::min(2 * info.bigValues, decodeLimit);
        // Clamping both bounds to big leaves regions beyond it with zero lines, for which
        // DecodeBigValues returns at once.
        r1 = std::min(r1, big);
        r2 = std::min(r2, big);
        DecodeBigValues(q, r1, info.tableSelect[0], guardBits);
        DecodeBigValues(q + r1, r2 - r1, info.tableSelect[1], guardBits);
        DecodeBigValues(q + r2, big - r2, info.tableSelect[2], guardBits);

        // Bits consumed so far, scale factors included: bytes loaded times 8, less the bits still
        // waiting and the dropped ones. With 10 bytes loaded, 13 bits waiting and 3 dropped, 64
        // are used.
        const int64_t used = (static_cast<int64_t>(r.pos) - bytePos) * 8 - r.bitCount - dropped;
        const int32_t bitsLeft = static_cast<int32_t>(info.part23Length - used);
        int32_t n = big;
        if (BitReaderPosition(r) <= guardBits)
            n += DecodeCount1(q + big, decodeLimit - big, bitsLeft, info.count1TableSelect, guardBits);
        const int blockLimit = info.blockType == 2 ? gLayer3ShortLimit : gLayer3LongLimit;
        const int clearFrom = std::min(n, blockLimit);
        // The buffer still holds the previous granule's values, so everything past the decoded
        // lines has to be cleared.
        std::memset(q + clearFrom, 0, sizeof(int32_t) * (576 - clearFrom));
        if (BitReaderPosition(r) > guardBits) {
            // Ran well past its own bits: the data is damaged, play this channel silent.
            std::memset(q, 0, sizeof(int32_t) * 576);
            n = 0;
        }
        gNonzeroCount[g][c] = std::min(n, blockLimit);
    }
    for (int c = 0; c < f.channels; ++c)
        DequantizeGranule(gLayer3Quantized[c], Layer3Spectrum(c, g), &gNonzeroCount[g][c],
                          gLayer3ScaleFactors[g][c], gLayer3GranuleInfo[g][c], gLayer3BandInfo[g][c],
                          gMixedLongBands);
    if (f.channels == 2) StereoProcess(g);
    for (int c = 0; c < f.channels; ++c) {
        const Layer3BandInfo& bands = gLayer3BandInfo[g][c];
        if (bands.longBandCount == 0) continue;
        const Layer3GranuleInfo& info = gLayer3GranuleInfo[g][c];
        // The butterflies reach 8 lines to each side of a subband boundary, so a boundary matters
        // once the count passes 18 * b - 8: 10 lines give none and 11 give one. In a mixed block
        // just the first boundary lies between long subbands.
        const int boundaries = info.blockType == 2 && info.mixedBlock
                                   ? 1
                                   : std::min((gNonzeroCount[g][c] + 7) / 18, 31);
        AliasReduce(Layer3Spectrum(c, g), boundaries);
        // Alias reduction spreads values up to 8 lines above the last boundary, so the count must
        // grow: 30 lines give 2 boundaries and a new count of 44.
        gNonzeroCount[g][c] = std::min(576, std::max(gNonzeroCount[g][c], 18 * boundaries + 8));
    }
    gLayer3TransformRoutine(pcm, g);
}

MpegDecodeResult DecodeLayer3FrameMpeg1(const uint8_t* frame, uint32_t length, void* pcm) {
    return DecodeFrame(frame, length, pcm, true);
}

MpegDecodeResult DecodeLayer3FrameMpeg2(const uint8_t* frame, uint32_t length, void* pcm) {
    return DecodeFrame(frame, length, pcm, false);
}
