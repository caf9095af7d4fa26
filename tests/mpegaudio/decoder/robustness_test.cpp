// Tables, and damaged or hostile input: decoding never leaves its buffers
// (the suite runs under AddressSanitizer), and yields silence or partial
// output where the data is bad.
#include "mpegaudio/layer3_local.h"
#include "pcm_compare.h"
#include "tools/mpadecode/stream_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

namespace {

// Checks the Huffman tables and the bit reader directly, then gives the decoder truncated, random,
// bit-flipped and misdeclared input. Bad-input tests mostly check sizes and consumed bytes rather
// than samples, and copy the input into vectors of exact size so that a sanitizer build notices an
// overread. DecodeAll runs a whole stream, while other tests call InitMpegDecoder and then
// DecodeMpegFrame themselves; decoder state is global, so a fresh init separates their cases. The
// random tests use fixed seeds, which makes a failure repeatable.
TEST(Layer3Tables, CodesAreCompletePrefixCodesAndBandRowsEndAt576) {
    char why[160] = "";
    EXPECT_TRUE(CheckLayer3Tables(why, sizeof why)) << why;
}

// Every code word of every table, written into a bit buffer, decodes back to
// its value pair through the lookup levels (linbits and signs included).
TEST(Layer3Tables, LookupDecodesEveryCodeWord) {
    // The lookup tables must be built before they are read, so this test does not depend on an
    // earlier decode.
    BuildLayer3Tables();
    for (int table = 1; table < 32; ++table) {
        const HuffmanTable& t = gHuffmanTables[table];
        if (t.kind == 0) continue;
        const HuffmanCodeList& list = kHuffmanCodeLists[t.tree];
        // Starts as zeros because `put` only sets one bits. The longest case, 256 pairs with
        // escapes and signs, fits easily.
        std::vector<uint8_t> bits(4096, 0);
        size_t at = 0;
        // Appends the low n bits of value, highest first, as the reader expects: put(5, 3) at
        // position 0 sets bits 0 and 2 and makes the first byte 0xA0.
        auto put = [&](uint32_t value, int n) {
            for (int i = n - 1; i >= 0; --i, ++at)
                if ((value >> i) & 1) bits[at >> 3] |= static_cast<uint8_t>(0x80 >> (at & 7));
        };
        std::vector<int32_t> expected;
        for (int x = 0; x < list.size; ++x)
            for (int y = 0; y < list.size; ++y) {
                // The order is fixed by the format: the pair's code, then x's linbits and sign,
                // then y's linbits and sign.
                put(list.codes[x * list.size + y], list.lengths[x * list.size + y]);
                int32_t vx = x, vy = y;
                // In tables with linbits, 15 is an escape whose extra bits are added to it.
                // Writing 1 for x gives 16 and writing 0 for y leaves 15, so both a zero and a
                // nonzero extension are covered.
                if (t.linbits && x == 15) { put(1, t.linbits); vx += 1; }
                // Zero has no sign bit. The sign follows the parity of the table's x, not of vx,
                // so an escaped 15 is expected back as -16.
                if (vx) put(x & 1, 1);
                if (t.linbits && y == 15) { put(0, t.linbits); }
                if (vy) put(y & 1, 1);
                expected.push_back((x & 1) ? -vx : vx);
                expected.push_back((y & 1) ? -vy : vy);
            }
        BitReaderStart(gMpegBitReader, bits.data(), 0, static_cast<uint32_t>(bits.size()));
        // The 99 fill exposes entries the decoder leaves unwritten, since no expected value
        // exceeds 16.
        std::vector<int32_t> out(expected.size(), 99);
        DecodeBigValues(out.data(), static_cast<int32_t>(out.size()), table, 1u << 30);
        EXPECT_EQ(out, expected) << "table " << table;
    }
}

TEST(BitReader, ReadsZerosPastTheEnd) {
    const uint8_t data[2] = {0xA5, 0xFF};
    BitReaderStart(gMpegBitReader, data, 0, 2);
    EXPECT_EQ(ReadBits(4), 0xAu);
    // These 12 bits cross a byte boundary and use up the input exactly, so the 25-bit read that
    // follows lies wholly past the end.
    EXPECT_EQ(ReadBits(12), 0x5FFu);
    EXPECT_EQ(ReadBits(25), 0u);
    EXPECT_EQ(ReadBits(0), 0u);
}

std::vector<uint8_t> Stream(const char* name) { return ReadBytes(MpegTestDataDir() + "/" + name + ".bit"); }

size_t DecodeAll(const std::vector<uint8_t>& bytes, uint32_t mode = 0) {
    // An exact-size copy, so any read past the end is caught.
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    StreamDecodeOptions o;
    o.outputMode = mode;
    StreamDecodeResult r;
    // The return value is ignored because damaged input may legitimately fail; the frame count
    // tells how far it got.
    DecodeStream(exact.data(), exact.size(), o, &r);
    if (r.frames > 0) {
        // Frames of a stream yield equal amounts of PCM, so the total must divide evenly.
        EXPECT_EQ(r.pcm.size() % r.frames, 0u);
    }
    return r.frames;
}

TEST(BadInput, OddAndIllegalStreamsDecodeWithoutHarm) {
    size_t streams = 0;
    for (const auto& entry : std::filesystem::directory_iterator(MpegTestDataDir())) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".bit") continue;
        if (name.find("nonstandard") == std::string::npos && name.rfind("ILL", 0) != 0 &&
            name != "l3-he_mode.bit")
            continue;
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = ReadBytes(entry.path().string());
        DecodeAll(bytes);
        DecodeAll(bytes, 9);
        ++streams;
    }
    // Guards against a missing or filtered-out set of streams letting the test pass without
    // decoding anything.
    EXPECT_GT(streams, 30u);
}

TEST(BadInput, TruncatedStreams) {
    const std::vector<uint8_t> full = Stream("l3-he_free");
    const size_t span = std::min<size_t>(full.size(), UnderSanitizer() ? 2500 : 6000);
    // Cut 0 gives an empty stream. The odd step lands on varying offsets within headers, side
    // information and main data; the sanitizer build makes 48 cuts at most instead of 353.
    for (size_t cut = 0; cut < span; cut += UnderSanitizer() ? 53 : 17) {
        std::vector<uint8_t> part(full.begin(), full.begin() + static_cast<long>(cut));
        DecodeAll(part);
    }
}

TEST(BadInput, FramesGivenFewerBytesThanTheirLength) {
    const std::vector<uint8_t> full = Stream("l3-sin1k0db");
    MpegFrameHeader h{};
    int32_t length = 0;
    const long first = FindNextFrame(full.data(), full.size(), 0, &h, &length);
    ASSERT_GE(first, 0);
    std::vector<uint8_t> pcm(4608);
    for (uint32_t given = 0; given < 420; given += 7) {
        // A fresh init each round keeps the state left by one short frame out of the next.
        ASSERT_EQ(InitMpegDecoder(&h, length, 0, 0, 0, 24000), 1);
        // Holds just `given` bytes, so the decoder must respect the size it is told rather than
        // the frame length. At 0 the vector is empty.
        std::vector<uint8_t> exact(full.begin() + first, full.begin() + first + given);
        const MpegDecodeResult r = DecodeMpegFrame(exact.data(), given, pcm.data());
        EXPECT_LE(r.bytesConsumed, given);
    }
}

// A valid header followed by random bytes, frame after frame, for each syntax.
TEST(BadInput, RandomBytesAfterValidHeaders) {
    const uint8_t headers[][4] = {
        {0xFF, 0xFB, 0x90, 0x44},  // MPEG-1 128k 44.1k joint
        {0xFF, 0xFB, 0x90, 0xC4},  // MPEG-1 mono
        {0xFF, 0xF2, 0x84, 0x64},  // MPEG-2 64k 24k joint, CRC
        {0xFF, 0xE3, 0x58, 0xC4},  // MPEG-2.5 40k 8k mono
        {0xFF, 0xE3, 0x48, 0x04},  // MPEG-2.5 32k 8k stereo
    };
    std::mt19937 random(1234);
    std::vector<uint8_t> pcm(4608);
    const int frames = UnderSanitizer() ? 150 : 600;
    for (const auto& header : headers) {
        MpegFrameHeader h{};
        int32_t bitrate = 0, skip = 0;
        // Four bytes are enough to work out the length: the first header gives 144 * 128000 /
        // 44100, rounded down to 417.
        const int32_t length = FindMpegFrameHeader(header, 4, &h, &bitrate, &skip);
        ASSERT_GT(length, 0);
        for (uint32_t mode : {0u, 1u, 3u, 9u}) {
            ASSERT_EQ(InitMpegDecoder(&h, length, 0, 0, mode, 24000), 1);
            MpegOutputFormat f{};
            // Read after the init, since the output format depends on the mode just set.
            GetMpegOutputFormat(&f);
            for (int i = 0; i < frames; ++i) {
                std::vector<uint8_t> frame(static_cast<size_t>(length));
                for (auto& b : frame) b = static_cast<uint8_t>(random());
                // Copied after the random fill, so each frame still starts with a valid header and
                // the damage reaches the code behind it.
                std::memcpy(frame.data(), header, 4);
                const MpegDecodeResult r = DecodeMpegFrame(frame.data(), static_cast<uint32_t>(frame.size()), pcm.data());
                // A rejected frame produces no output to check; the init gives the next one a
                // known state.
                if (r.bytesConsumed == 0) {
                    ASSERT_EQ(InitMpegDecoder(&h, length, 0, 0, mode, 24000), 1);
                    continue;
                }
                EXPECT_EQ(r.bytesConsumed, static_cast<uint32_t>(length));
                // Even random data must fill a whole frame: MPEG-1 stereo at 16 bits is 2304 * 16
                // / 8 = 4608 bytes.
                EXPECT_EQ(r.pcmBytes, static_cast<uint32_t>(f.samplesPerFrame * f.bitsPerSample / 8));
            }
        }
    }
}

TEST(BadInput, FlippedSideInformationBits) {
    std::mt19937 random(99);
    for (const char* name : {"l3-si_block", "l3-test46", "l3-he_mode"}) {
        std::vector<uint8_t> bytes = Stream(name);
        if (UnderSanitizer()) bytes.resize(std::min<size_t>(bytes.size(), 12000));
        for (int round = 0; round < 3; ++round) {
            // Damage starts from the intact stream each round, but the generator runs on, so the
            // rounds differ.
            std::vector<uint8_t> damaged = bytes;
            MpegFrameHeader h{};
            int32_t length = 0;
            for (long at = FindNextFrame(damaged.data(), damaged.size(), 0, &h, &length); at >= 0;
                 at = FindNextFrame(damaged.data(), damaged.size(), static_cast<size_t>(at) + length, &h, &length)) {
                for (int k = 0; k < 3; ++k) {
                    // Hits bytes 4 to 35 of the frame. Sparing the four header bytes keeps the
                    // sync and length that the walk depends on; 32 is the size of MPEG-1 stereo
                    // side information.
                    const size_t byte = static_cast<size_t>(at) + 4 + random() % 32;
                    if (byte < damaged.size()) damaged[byte] ^= static_cast<uint8_t>(1u << (random() % 8));
                }
            }
            SCOPED_TRACE(name);
            DecodeAll(damaged);
        }
    }
}

TEST(Reservoir, FirstFrameReachingBackBeforeInitIsSilent) {
    const std::vector<uint8_t> bytes = Stream("l3-sin1k0db");
    MpegFrameHeader h{};
    int32_t length = 0;
    long at = FindNextFrame(bytes.data(), bytes.size(), 0, &h, &length);
    // Moves ten frames in, to a frame whose main data begins in earlier frames that the decoder is
    // never given.
    for (int i = 0; i < 10 && at >= 0; ++i)
        at = FindNextFrame(bytes.data(), bytes.size(), static_cast<size_t>(at) + length + h.paddingBit, &h, &length);
    ASSERT_GE(at, 0);
    // The length leaves out the padding byte, so a padded frame of 417 takes 418.
    const uint32_t frameBytes = static_cast<uint32_t>(length + h.paddingBit);
    for (uint32_t mode : {0u, 8u}) {
        ASSERT_EQ(InitMpegDecoder(&h, length, 0, 0, mode, 24000), 1);
        // 0x55 is silence in neither format, so a byte left unwritten fails the check.
        std::vector<uint8_t> pcm(4608, 0x55);
        const MpegDecodeResult r = DecodeMpegFrame(bytes.data() + at, static_cast<uint32_t>(bytes.size() - at), pcm.data());
        EXPECT_EQ(r.bytesConsumed, frameBytes);
        ASSERT_EQ(r.pcmBytes, mode ? 2304u : 4608u);
        // Silence is 0 in signed 16-bit samples but the midpoint 128 in unsigned 8-bit ones.
        for (uint32_t i = 0; i < r.pcmBytes; ++i) ASSERT_EQ(pcm[i], mode ? 128 : 0) << i;
    }
}

TEST(Reservoir, UndecodableFramesReportNothingConsumed) {
    MpegFrameHeader h{};
    int32_t bitrate = 0, skip = 0;
    const uint8_t freeFormat[4] = {0xFF, 0xFB, 0x00, 0x44};
    // Called to fill in the header; a free-format header carries no bit rate, so the init below
    // supplies the length.
    ComputeMpegFrameLength(freeFormat, 4, &h);
    // A free-format length shorter than header and side information.
    ASSERT_EQ(InitMpegDecoder(&h, 20, 0, 0, 0, 24000), 1);
    std::vector<uint8_t> frame(64, 0);
    std::memcpy(frame.data(), freeFormat, 4);
    std::vector<uint8_t> pcm(4608, 0x55);
    MpegDecodeResult r = DecodeMpegFrame(frame.data(), static_cast<uint32_t>(frame.size()), pcm.data());
    EXPECT_EQ(r.bytesConsumed, 0u);
    EXPECT_EQ(r.pcmBytes, 0u);
    // No sync at the start; a frame with the reserved rate; a buffer shorter than a header.
    const uint8_t good[4] = {0xFF, 0xFB, 0x90, 0x44};
    // A valid header and init come first, so the rejections below are due to the frame bytes
    // alone.
    ASSERT_EQ(FindMpegFrameHeader(good, 4, &h, &bitrate, &skip), 417);
    ASSERT_EQ(InitMpegDecoder(&h, 417, 0, 0, 0, 24000), 1);
    frame.assign(500, 0);
    r = DecodeMpegFrame(frame.data(), 500, pcm.data());
    EXPECT_EQ(r.bytesConsumed, 0u);
    frame[0] = 0xFF, frame[1] = 0xFB, frame[2] = 0x9C, frame[3] = 0x44;
    r = DecodeMpegFrame(frame.data(), 500, pcm.data());
    EXPECT_EQ(r.bytesConsumed, 0u);
    r = DecodeMpegFrame(good, 3, pcm.data());
    EXPECT_EQ(r.bytesConsumed, 0u);
    // The fill must survive all four rejected calls.
    for (uint8_t b : pcm) ASSERT_EQ(b, 0x55) << "nothing written";
}

}  // namespace
