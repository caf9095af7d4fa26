// Layer II streams made here by an encoder, and synthetic layer I frames made
// by a small generator, decoded by us and by reference decoders run as
// programs; plus the bad-input cases of layers I and II through every cell.
#include "pcm_compare.h"
#include "mpegaudio/fixed_point_local.h"
#include "mpegaudio/rate8k_converter.h"
#include "tools/mpadecode/stream_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream o(path, std::ios::binary);
    o.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Sets the global whole-band switch only around the call and puts it back to 0, since later tests
// share it. The check is an EXPECT, which carries on after a failure, so a refused stream still
// reaches the reset and the return.
StreamDecodeResult DecodeFullBand(const std::vector<uint8_t>& bits, int arithmetic = 0) {
    StreamDecodeOptions o;
    o.arithmetic = arithmetic;
    StreamDecodeResult r;
    gMpegFullBandForTests = 1;
    EXPECT_TRUE(DecodeStream(bits.data(), bits.size(), o, &r));
    gMpegFullBandForTests = 0;
    return r;
}

// Decodes `path` with mpg123 into s16 PCM at the stream's own rate and channels.
std::vector<int16_t> Reference(const std::string& path) {
    const std::string out = path + ".ref.raw";
    EXPECT_TRUE(RunCommand("mpg123 -q -s " + path + " > " + out));
    return ReadPcm16(out);
}

// `name` serves as both scratch file name and gtest parameter name, so it has to be unique and
// hold only letters, digits and underscores.
struct Encoded {
    const char* name;
    int rate;
    const char* options;  // twolame options
};

class EncodedLayer2 : public ::testing::TestWithParam<Encoded> {};

TEST_P(EncodedLayer2, MatchesTheReferenceDecoderOverTheWholeBand) {
    if (!HaveTool("twolame") || !HaveTool("mpg123") || !HaveTool("sox")) GTEST_SKIP() << "fixture tools missing";
    const Encoded& e = GetParam();
    const std::string dir = ScratchDir(), base = dir + "/" + e.name;
    // The channel count is read out of the option text: "-m m" marks a mono case, which changes
    // both the encoder call and the expected channel count.
    const bool mono = std::string(e.options).find("-m m") != std::string::npos;
    const int seconds = UnderSanitizer() ? 1 : 2;
    // Sweep plus noise, different in the two channels, so every stereo tool gets used.
    ASSERT_TRUE(RunCommand("sox -q -n -r " + std::to_string(e.rate) + " -c 2 -b 16 -e signed " + base +
                           ".raw synth " + std::to_string(seconds) +
                           " sine 200-7000 pinknoise vol 0.6 remix 1 1v0.3,2v0.7"));
    // The raw input has two channels in each case (-N 2), so a mono case also needs -a to mix them
    // down before encoding.
    ASSERT_TRUE(RunCommand("twolame --quiet -r -s " + std::to_string(e.rate) + " -N 2 " + e.options +
                           (mono ? " -a " : " ") + base + ".raw " + base + ".mp2"));
    const std::vector<uint8_t> bits = ReadBytes(base + ".mp2");
    const StreamDecodeResult ours = DecodeFullBand(bits);
    const std::vector<int16_t> reference = Reference(base + ".mp2");
    // At least 1, because the count divides the reference size below and a failed decode could
    // leave it at 0.
    const int channels = std::max(1, ours.format.channels);
    EXPECT_EQ(channels, mono ? 1 : 2);
    EXPECT_EQ(ours.resyncs, 0u);
    // Frames of 1152 samples per channel, tried at shifts of -1, 0 and +1 frame. The cut-off of
    // 1.0 filters nothing out.
    const PcmDifference d = ComparePcm(ToSamples(ours.pcm), reference, channels, 1152, 1.0, 1);
    std::printf("%-14s frames %3zu rms %.3f max %.0f\n", e.name, ours.frames, d.rms, d.max);
    // One frame may be missing from the overlap, which is what a shift of one frame costs; a
    // decode that stops earlier fails here although its samples match.
    EXPECT_GE(d.compared + 1152, reference.size() / channels);
    // Differences are whole numbers and the next check holds them to 1, so the squared RMS is the
    // share of samples that differ: 0.1 allows 1 in 100 to be off by one.
    EXPECT_LE(d.rms, 0.1);
    EXPECT_LE(d.max, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Twolame, EncodedLayer2,
    ::testing::Values(Encoded{"stereo44", 44100, "-m s -b 192"}, Encoded{"joint48", 48000, "-m j -b 112"},
                      Encoded{"joint32", 32000, "-m j -b 64 -P -1"}, Encoded{"dual32", 32000, "-m d -b 192"},
                      Encoded{"mono44", 44100, "-m m -b 96"}, Encoded{"mono48_low", 48000, "-m m -b 48"},
                      Encoded{"stereo44_crc", 44100, "-m s -b 256 -p"},
                      Encoded{"lsf_stereo22", 22050, "-m s -b 64"}, Encoded{"lsf_joint24", 24000, "-m j -b 96 -p"},
                      Encoded{"lsf_mono16", 16000, "-m m -b 32"}),
    [](const ::testing::TestParamInfo<Encoded>& info) { return std::string(info.param.name); });

// ---- synthetic layer I frames ----

class BitWriter {
public:
    // Writes the low `bits` bits of `value`, highest first, and appends a zero byte whenever the
    // count reaches a byte boundary. Put(0xFFF, 12) leaves FF F0, and the next call goes on in the
    // low half of the second byte.
    void Put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (used_ % 8));
            ++used_;
        }
    }
    // Pads with zero bytes, or cuts, to `size` and hands the buffer over. The bit count restarts
    // at 0, so Used() has to be read before this call.
    std::vector<uint8_t> Take(size_t size) {
        bytes_.resize(size, 0);
        used_ = 0;
        return std::move(bytes_);
    }
    size_t Used() const { return used_; }

private:
    std::vector<uint8_t> bytes_;
    size_t used_ = 0;
};

// One MPEG-1 layer I frame, 448 kbit/s at 44100 Hz (484 bytes), random
// allocation codes up to `maxCode`, scale factors and samples. `forced`
// puts a code at the allocation of one entry (-1: none).
std::vector<uint8_t> Layer1Frame(std::mt19937& random, int mode, int extension, int maxCode, int forcedEntry = -1,
                                 int forcedCode = 0) {
    // The ten fields up to the allocation codes add up to the 32 header bits:
    // 12+1+2+1+4+2+2+2+2+4.
    BitWriter w;
    w.Put(0xFFF, 12);
    w.Put(1, 1);       // MPEG-1
    w.Put(3, 2);       // layer I
    w.Put(1, 1);       // no CRC
    // The frame length follows from this and the sampling rate: 12 * 448000 / 44100 = 121.9, cut
    // to 121 slots of 4 bytes, is 484 bytes.
    w.Put(14, 4);      // 448 kbit/s
    w.Put(0, 2);       // 44100 Hz
    w.Put(0, 2);       // no padding, private
    w.Put(static_cast<uint32_t>(mode), 2);
    w.Put(static_cast<uint32_t>(extension), 2);
    w.Put(0, 4);
    const int channels = mode == 3 ? 1 : 2;
    // First subband whose samples the two channels share: extensions 0 to 3 give 4, 8, 12 and 16.
    // At 32 nothing is shared, so the loops below need no separate case for the other modes.
    const int bound = mode == 1 ? 4 * (extension + 1) : 32;
    int alloc[32][2] = {};
    int entry = 0;
    for (int sb = 0; sb < 32; ++sb) {
        // Below the bound each channel has its own allocation field, from the bound on there is
        // one for both. `entry` counts fields as written, so bound 4 gives 4 * 2 + 28 = 36 of
        // them.
        for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch, ++entry) {
            // Drawn even when the next line replaces it, so forcing one entry leaves the other
            // allocation codes of the frame as they were.
            int code = static_cast<int>(random() % (maxCode + 1));
            if (entry == forcedEntry) code = forcedCode;
            w.Put(static_cast<uint32_t>(code), 4);
            alloc[sb][ch] = code;
            // The shared code is copied to the second channel because scale factors stay separate
            // above the bound: the next loop writes one per channel, while the sample loop writes
            // the samples once.
            if (sb >= bound) alloc[sb][1] = code;
        }
    }
    for (int sb = 0; sb < 32; ++sb)
        for (int ch = 0; ch < channels; ++ch)
            if (alloc[sb][ch] != 0) w.Put(10 + random() % 50, 6);
    for (int s = 0; s < 12; ++s)
        for (int sb = 0; sb < 32; ++sb)
            for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
                const int a = alloc[sb][ch];
                // Code 0 means no samples, and the forbidden code 15 has no sample width, so
                // nothing is written for either.
                if (a == 0 || a == 15) continue;
                // Code a stands for samples of a + 1 bits. For a = 3, top is 15, so the 4-bit
                // values drawn are 0 to 14.
                const uint32_t top = (1u << (a + 1)) - 1;  // the all-ones code is forbidden
                w.Put(static_cast<uint32_t>(random() % top), a + 1);
            }
    // With codes up to 3 the worst case fits: 32 header bits, 64 * 4 allocation, 64 * 6 scale
    // factor and 12 * 64 * 4 sample bits make 3744 of 3872. With codes up to 4 the samples alone
    // can take 3840, so a larger `maxCode` needs care.
    EXPECT_LE(w.Used(), 484u * 8);
    return w.Take(484);
}

TEST(SyntheticLayer1, JointStereoAtEveryBoundMatchesTheReferenceDecoder) {
    if (!HaveTool("mpg123")) GTEST_SKIP() << "mpg123 missing";
    // One generator runs through all the cases, so adding, removing or reordering a case changes
    // the frames of those after it.
    std::mt19937 random(7);
    struct Case {
        int mode, extension;
    } cases[] = {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {0, 0}, {2, 0}, {3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " extension " + std::to_string(c.extension));
        std::vector<uint8_t> stream;
        for (int f = 0; f < 20; ++f) {
            const std::vector<uint8_t> frame = Layer1Frame(random, c.mode, c.extension, 3);
            stream.insert(stream.end(), frame.begin(), frame.end());
        }
        const std::string path = ScratchDir() + "/synthetic_l1.mp1";
        WriteFile(path, stream);
        const StreamDecodeResult ours = DecodeFullBand(stream);
        const std::vector<int16_t> reference = Reference(path);
        const int channels = c.mode == 3 ? 1 : 2;
        ASSERT_EQ(ours.frames, 20u);
        const PcmDifference d = ComparePcm(ToSamples(ours.pcm), reference, channels, 384, 1.0, 1);
        std::printf("layer I mode %d extension %d: rms %.3f max %.0f\n", c.mode, c.extension, d.rms, d.max);
        // Leaves room for one of the 20 frames to drop out of the overlap.
        EXPECT_GE(d.compared, 19u * 384);
        EXPECT_LE(d.rms, 0.1);
        EXPECT_LE(d.max, 1.0);
    }
}

// Code 15 is forbidden: the frame is silenced, it neither reads garbage
// dispatch nor disturbs later frames.
TEST(SyntheticLayer1, ForbiddenAllocationSilencesTheFrame) {
    std::mt19937 random(3);
    for (int arithmetic = 0; arithmetic < 2; ++arithmetic) {
        // Entries 0 and 1 are the two channels of subband 0, 7 is the last field below the bound,
        // 8 the first shared one and 35 the last of all.
        for (int entry : {0, 1, 7, 8, 35}) {  // joint stereo at bound 4: 36 allocation fields
            const std::vector<uint8_t> frame = Layer1Frame(random, 1, 0, 3, entry, 15);
            MpegFrameHeader h{};
            int32_t length = 0;
            // The header and length that init needs are taken from the generated frame itself,
            // which also proves that its header is recognized at offset 0.
            ASSERT_EQ(FindNextFrame(frame.data(), frame.size(), 0, &h, &length), 0);
            const MpegDecoderEntryPoints& d = gMpegDecoderVariants[arithmetic][0];
            ASSERT_EQ(d.init(&h, length, 0, 0, 0, 24000), 1);
            // Room for 384 samples in two channels, filled with a nonzero value so that output the
            // decoder failed to write is not taken for silence.
            std::vector<int16_t> pcm(768, 1234);
            const MpegDecodeResult r = d.decode(frame.data(), static_cast<uint32_t>(frame.size()), pcm.data());
            // The refused frame still counts in full, in bytes read and in silence written, so a
            // caller stepping by these numbers keeps its place in the stream and in time.
            EXPECT_EQ(r.bytesConsumed, 484u);
            EXPECT_EQ(r.pcmBytes, 768u * 2);
            for (int16_t v : pcm) ASSERT_EQ(v, 0) << "entry " << entry;
        }
    }
}

// ---- bad input through every cell ----

size_t DecodeEveryCell(const std::vector<uint8_t>& bytes) {
    size_t frames = 0;
    for (int a = 0; a < 2; ++a)
        for (int rate = 0; rate < 2; ++rate)
            for (uint32_t mode : {0u, 9u, 14u}) {
                std::vector<uint8_t> exact(bytes);  // exact size: reads past the end are caught
                StreamDecodeOptions o;
                o.arithmetic = a;
                o.rate = rate;
                o.outputMode = mode;
                o.maxFrames = UnderSanitizer() ? 30 : 200;
                StreamDecodeResult r;
                // The result is not checked, since a damaged stream may be refused. What counts is
                // that the call returns without a crash or a sanitizer report.
                DecodeStream(exact.data(), exact.size(), o, &r);
                frames += r.frames;
            }
    return frames;
}

TEST(Layer12BadInput, IllegalAndNonstandardStreams) {
    size_t streams = 0;
    for (const auto& entry : std::filesystem::directory_iterator(MpegTestDataDir())) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".bit") continue;
        // rfind(prefix, 0) looks at position 0 only, so each test means "does not start with".
        if (name.rfind("ILL2_", 0) != 0 && name.rfind("ILL4_", 0) != 0 && name.rfind("l2-nonstandard", 0) != 0)
            continue;
        SCOPED_TRACE(name);
        DecodeEveryCell(ReadBytes(entry.path().string()));
        ++streams;
    }
    // Keeps the test from passing on a directory that holds no matching streams.
    EXPECT_GT(streams, 20u);
}

TEST(Layer12BadInput, TruncatedFramesAndRandomBytes) {
    std::mt19937 random(11);
    for (const char* name : {"l2-fl10", "l1-fl6", "l2-test32"}) {
        const std::vector<uint8_t> full = ReadBytes(MpegTestDataDir() + "/" + name + ".bit");
        MpegFrameHeader h{};
        int32_t length = 0;
        const long first = FindNextFrame(full.data(), full.size(), 0, &h, &length);
        ASSERT_GE(first, 0);
        // The largest frame of these layers: 1152 samples, two channels, two bytes each.
        std::vector<uint8_t> pcm(4608);
        for (int a = 0; a < 2; ++a) {
            const MpegDecoderEntryPoints& d = gMpegDecoderVariants[a][0];
            // A frame given fewer bytes than its length reads zeros past them, never the bytes beyond.
            for (int32_t given = 0; given <= length; given += UnderSanitizer() ? 37 : 7) {
                // A fresh init for each length, so no result depends on the cut frame before it.
                ASSERT_EQ(d.init(&h, length, 0, 0, 0, 24000), 1);
                // Holds just the bytes given, so a read past them leaves the allocation. With
                // `given` at 0 the vector is empty and data() may be null.
                std::vector<uint8_t> exact(full.begin() + first, full.begin() + first + given);
                d.decode(exact.data(), static_cast<uint32_t>(given), pcm.data());
            }
            // Valid header, random body, frame after frame.
            ASSERT_EQ(d.init(&h, length, 0, 0, 0, 24000), 1);
            // No init inside this loop: whatever state one random body leaves behind is carried
            // into the next frame.
            for (int i = 0; i < (UnderSanitizer() ? 100 : 500); ++i) {
                std::vector<uint8_t> frame(static_cast<size_t>(length) + 1);
                for (auto& b : frame) b = static_cast<uint8_t>(random());
                // The four real header bytes replace the random ones, so the frame matches what
                // init was told and the noise starts after the header.
                std::copy(full.begin() + first, full.begin() + first + 4, frame.begin());
                const MpegDecodeResult r = d.decode(frame.data(), static_cast<uint32_t>(frame.size()), pcm.data());
                // The padding slot is counted on top of `length`: 4 bytes in layer I (code 3), 1
                // byte in layer II.
                EXPECT_EQ(r.bytesConsumed, static_cast<uint32_t>(length + h.paddingBit * (h.layerCode == 3 ? 4 : 1)));
            }
        }
        // Cut streams.
        for (size_t cut = 0; cut < std::min<size_t>(full.size(), 4000); cut += UnderSanitizer() ? 311 : 97)
            DecodeEveryCell(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(cut)));
    }
}

}  // namespace
