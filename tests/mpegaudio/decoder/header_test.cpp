// Frame headers: finding, unpacking and measuring, free format included.
#include "mpegaudio/mpegaudio.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Four header bytes; syncKind 1 = twelve set bits, 2 = eleven then a clear one.
std::vector<uint8_t> Header(int syncKind, int id, int layer, int bitrateIndex, int rateIndex, int padding = 0,
                            int mode = 0, int protection = 1) {
    // The second byte holds the sync bits, then id, layer code and protection: Header(1, 1, 1, 9,
    // 0) gives 0xF0 | 8 | 2 | 1 = 0xFB, followed by 0x90 and 0x00. With syncKind 2 and id 0 it is
    // 0xE3. The private bit and everything below the mode stay zero.
    return {0xFF, static_cast<uint8_t>((syncKind == 1 ? 0xF0 : 0xE0) | (id << 3) | (layer << 1) | protection),
            static_cast<uint8_t>((bitrateIndex << 4) | (rateIndex << 2) | (padding << 1)),
            static_cast<uint8_t>(mode << 6)};
}

// One header with the length in bytes and the bitrate in bits per second that the search should
// report for it.
struct LengthCase {
    const char* what;
    std::vector<uint8_t> header;
    int32_t length;
    int32_t bitrate;
};

TEST(FrameHeader, LengthsAndBitratesOfTheLayers) {
    const LengthCase cases[] = {
        {"MPEG-1 layer III 128k 44.1k", Header(1, 1, 1, 9, 0), 417, 128000},
        {"same with padding", Header(1, 1, 1, 9, 0, 1), 417, 128000},
        {"MPEG-1 layer III 320k 32k", Header(1, 1, 1, 14, 2), 1440, 320000},
        {"MPEG-2 layer III 64k 22.05k", Header(1, 0, 1, 8, 0), 208, 64000},
        {"MPEG-2.5 layer III 32k 11.025k", Header(2, 0, 1, 4, 0), 208, 32000},
        {"MPEG-2.5 layer III 8k 8k", Header(2, 0, 1, 1, 2), 72, 8000},
        {"layer I 384k 48k", Header(1, 1, 3, 12, 1), 384, 384000},
        {"layer II 192k 48k", Header(1, 1, 2, 10, 1), 576, 192000},
    };
    for (const LengthCase& c : cases) {
        MpegFrameHeader h{};
        // Starting from -1 shows up a result that was never written, above all the skip, whose
        // right value is 0.
        int32_t bitrate = -1, skip = -1;
        // The four header bytes are enough here, because a stated bitrate gives the length without
        // looking for the next frame.
        EXPECT_EQ(FindMpegFrameHeader(c.header.data(), 4, &h, &bitrate, &skip), c.length) << c.what;
        EXPECT_EQ(bitrate, c.bitrate) << c.what;
        EXPECT_EQ(skip, 0) << c.what;
    }
}

TEST(FrameHeader, UnpacksEveryField) {
    const std::vector<uint8_t> b = {0xFF, 0xFA, 0x96, 0x6D};  // MPEG-1 L3 CRC, 128k, 48k, pad, private; joint...
    MpegFrameHeader h{};
    ASSERT_GT(ComputeMpegFrameLength(b.data(), 4, &h), 0);
    EXPECT_EQ(h.syncKind, 1);
    EXPECT_EQ(h.id, 1);
    EXPECT_EQ(h.layerCode, 1);
    EXPECT_EQ(h.protectionBit, 0);
    EXPECT_EQ(h.bitrateIndex, 9);
    EXPECT_EQ(h.sampleRateIndex, 1);
    EXPECT_EQ(h.paddingBit, 1);
    EXPECT_EQ(h.privateBit, 0);
    EXPECT_EQ(h.mode, 1);
    EXPECT_EQ(h.modeExtension, 2);
    EXPECT_EQ(h.copyright, 1);
    EXPECT_EQ(h.original, 1);
    EXPECT_EQ(h.emphasis, 1);
}

TEST(FrameHeader, NoUsableHeader) {
    MpegFrameHeader h{};
    int32_t bitrate = 7, skip = -1;
    const std::vector<uint8_t> good = Header(1, 1, 1, 9, 0);
    // Fewer than four bytes cannot hold a header, even when the sync is there.
    EXPECT_EQ(FindMpegFrameHeader(good.data(), 0, &h, &bitrate, &skip), 0);
    EXPECT_EQ(FindMpegFrameHeader(good.data(), 3, &h, &bitrate, &skip), 0);
    EXPECT_EQ(skip, -1) << "no sync: skip untouched";
    // A sync only in the last three bytes does not count.
    const std::vector<uint8_t> tail = {0, 0, 0, 0, 0xFF, 0xFB, 0x90};
    EXPECT_EQ(FindMpegFrameHeader(tail.data(), 7, &h, &bitrate, &skip), 0);
    EXPECT_EQ(skip, -1);
    // Forbidden bitrate: fields unpacked, length 0.
    const std::vector<uint8_t> forbidden = Header(1, 1, 1, 15, 0, 0, 3);
    EXPECT_EQ(FindMpegFrameHeader(forbidden.data(), 4, &h, &bitrate, &skip), 0);
    // The length is 0, yet the fields have been filled in, so a caller must go by the return value
    // and not by the struct.
    EXPECT_EQ(h.bitrateIndex, 15);
    EXPECT_EQ(h.mode, 3);
    // Reserved layer.
    const std::vector<uint8_t> layer0 = Header(1, 1, 0, 9, 0);
    EXPECT_EQ(FindMpegFrameHeader(layer0.data(), 4, &h, &bitrate, &skip), 0);
}

TEST(FrameHeader, ReservedSamplingRateIsRefusedEverywhere) {
    MpegFrameHeader h{};
    int32_t bitrate = 0, skip = 0;
    for (int layer = 1; layer <= 3; ++layer)
        for (int sync = 1; sync <= 2; ++sync) {
            // The eleven-bit sync marks MPEG-2.5, which goes with id 0. Rate index 3 is the
            // reserved value in either case.
            const std::vector<uint8_t> b = Header(sync, sync == 1 ? 1 : 0, layer, 9, 3);
            // Zero and negative results both count as a refusal.
            EXPECT_LE(FindMpegFrameHeader(b.data(), 4, &h, &bitrate, &skip), 0) << layer << " " << sync;
        }
    // Also in free format, where the length would come from the search.
    std::vector<uint8_t> stream;
    // Twenty equal headers 200 bytes apart (4 + 196) form a perfect free-format chain, so the
    // reserved sampling rate is the only thing that can stop it.
    for (int i = 0; i < 20; ++i) {
        const std::vector<uint8_t> f = Header(2, 0, 1, 0, 3);
        stream.insert(stream.end(), f.begin(), f.end());
        stream.resize(stream.size() + 196, 0);
    }
    EXPECT_LE(FindMpegFrameHeader(stream.data(), static_cast<uint32_t>(stream.size()), &h, &bitrate, &skip), 0);
    // Setting up the decoder must refuse the rate as well, even when the caller supplies a
    // plausible frame length.
    EXPECT_EQ(InitMpegDecoder(&h, 200, 0, 0, 0, 24000), 0);
}

TEST(FrameHeader, SkipsJunkBeforeTheSync) {
    // The 0xFF followed by 0x00 is a decoy: the first byte looks like a sync, the second lacks the
    // remaining sync bits. The true header starts at offset 4.
    std::vector<uint8_t> b = {0x12, 0xFF, 0x00, 0x34};
    const std::vector<uint8_t> h4 = Header(1, 1, 1, 9, 0);
    b.insert(b.end(), h4.begin(), h4.end());
    MpegFrameHeader h{};
    int32_t bitrate = 0, skip = -1;
    EXPECT_EQ(FindMpegFrameHeader(b.data(), static_cast<uint32_t>(b.size()), &h, &bitrate, &skip), 417);
    EXPECT_EQ(skip, 4);
}

// Free-format streams: frames of `distance` bytes, optionally one broken.
std::vector<uint8_t> FreeFormat(int frames, int distance, int broken = -1, bool flipProtection = false) {
    std::vector<uint8_t> s;
    for (int i = 0; i < frames; ++i) {
        // Bitrate index 0 means free format. With flipProtection the first frame alone keeps the
        // protection bit set, so no later header repeats it.
        std::vector<uint8_t> h = Header(1, 1, 1, 0, 0, 0, 0, (flipProtection && i > 0) ? 0 : 1);
        // Only the sync byte is cleared. The frame keeps its size, so the frames after it stay in
        // step with the chain.
        if (i == broken) h[0] = 0x00;
        s.insert(s.end(), h.begin(), h.end());
        s.resize(s.size() + distance - 4, 0);
    }
    return s;
}

TEST(FrameHeader, FreeFormatLengthFromAConsistentChain) {
    MpegFrameHeader h{};
    int32_t bitrate = 0, skip = 0;
    std::vector<uint8_t> s = FreeFormat(20, 300);
    EXPECT_EQ(FindMpegFrameHeader(s.data(), static_cast<uint32_t>(s.size()), &h, &bitrate, &skip), 300);
    // The same as length * 44100 / 144 in whole numbers: 300 bytes give 91875 bits per second.
    EXPECT_EQ(bitrate, 300 * 882 * 1000 / 2880);
    // A frame off the chain makes 300 fail; every second frame still lines up at 600.
    s = FreeFormat(20, 300, 5);
    // The broken frame starts at 1500. Steps of 600 pass it by, going from 1200 to 1800.
    EXPECT_EQ(FindMpegFrameHeader(s.data(), static_cast<uint32_t>(s.size()), &h, &bitrate, &skip), 600);
    // A second header byte that differs (protection bit) is no repeat.
    s = FreeFormat(20, 300, -1, true);
    EXPECT_EQ(FindMpegFrameHeader(s.data(), static_cast<uint32_t>(s.size()), &h, &bitrate, &skip), 0);
}

TEST(DecoderInit, ArgumentRulesAndFormat) {
    MpegFrameHeader h{};
    int32_t bitrate = 0, skip = 0;
    const std::vector<uint8_t> joint = Header(1, 1, 1, 9, 0, 0, 1);
    ASSERT_EQ(FindMpegFrameHeader(joint.data(), 4, &h, &bitrate, &skip), 417);
    // The reduction halves the rate at each step and is held to 0..2, so -1 acts as 0 and 7 as 2.
    // The low two bits of the mode choose the channels and 8 asks for 8-bit output. Samples are
    // counted over both channels: 1152 * 2 = 2304, while reduction 2 with mode 9 gives 1152 / 4 =
    // 288 at 11025 Hz.
    struct Case {
        int32_t reduction;
        uint32_t mode;
        MpegOutputFormat expected;
    } cases[] = {
        {0, 0, {2, 2304, 44100, 16, 417, 0}},  {-1, 0, {2, 2304, 44100, 16, 417, 0}},
        {7, 0, {2, 576, 11025, 16, 417, 0}},   {1, 1, {1, 576, 22050, 16, 417, 0}},
        {0, 2, {1, 1152, 44100, 16, 417, 0}},  {0, 3, {1, 1152, 44100, 16, 417, 0}},
        {0, 8, {2, 2304, 44100, 8, 417, 0}},   {2, 9, {1, 288, 11025, 8, 417, 0}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(gMpegDecoderVariants[0][0].init(&h, 417, c.reduction, 0, c.mode, 24000), 1);
        MpegOutputFormat f{};
        gMpegDecoderVariants[0][0].getFormat(&f);
        EXPECT_EQ(f.channels, c.expected.channels) << c.reduction << "/" << c.mode;
        EXPECT_EQ(f.samplesPerFrame, c.expected.samplesPerFrame) << c.reduction << "/" << c.mode;
        EXPECT_EQ(f.sampleRate, c.expected.sampleRate) << c.reduction << "/" << c.mode;
        EXPECT_EQ(f.bitsPerSample, c.expected.bitsPerSample) << c.reduction << "/" << c.mode;
        // The frame size describes the input, so it stays at the length passed in whatever the
        // reduction.
        EXPECT_EQ(f.frameBytes, 417);
        EXPECT_EQ(f.encoding, 0);
    }
    // A mono stream ignores the channel choice.
    const std::vector<uint8_t> mono = Header(1, 0, 1, 8, 0, 0, 3);
    ASSERT_EQ(FindMpegFrameHeader(mono.data(), 4, &h, &bitrate, &skip), 208);
    // All four channel choices must give the same format. An MPEG-2 layer III frame has 576
    // samples per channel, half of an MPEG-1 one.
    for (uint32_t mode = 0; mode < 4; ++mode) {
        ASSERT_EQ(InitMpegDecoder(&h, 208, 0, 0, mode, 24000), 1);
        MpegOutputFormat f{};
        GetMpegOutputFormat(&f);
        EXPECT_EQ(f.channels, 1);
        EXPECT_EQ(f.samplesPerFrame, 576);
        EXPECT_EQ(f.sampleRate, 22050);
    }
}

}  // namespace
