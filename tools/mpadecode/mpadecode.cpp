// mpadecode IN OUT [--reduction N] [--mode N] [--limit HZ] [--eight-bit]
// Finds the first frame, initialises the decoder and decodes the whole stream
// to raw interleaved PCM, resynchronising like the player on undecodable data.
#include "mpegaudio/mpegaudio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: mpadecode IN OUT [--reduction N] [--mode N] [--limit HZ] [--eight-bit]\n");
    return 2;
}

bool ParseInt(const char* text, long* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0') return false;
    *out = v;
    return true;
}

// Next position from `from` holding a frame header with a usable length; -1 when none.
long FindFrame(const std::vector<uint8_t>& data, size_t from, MpegFrameHeader* header, int32_t* length) {
    while (from + 4 <= data.size()) {
        int32_t bitrate = 0, skip = -1;
        const int32_t len = FindMpegFrameHeader(data.data() + from, static_cast<uint32_t>(data.size() - from),
                                                header, &bitrate, &skip);
        if (skip < 0) return -1;
        if (len > 0) {
            *length = len;
            return static_cast<long>(from) + skip;
        }
        from += static_cast<size_t>(skip) + 1;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    long reduction = 0, mode = 0, limit = 24000;
    bool eightBit = false;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--eight-bit") {
            eightBit = true;
        } else if ((arg == "--reduction" || arg == "--mode" || arg == "--limit") && i + 1 < argc) {
            long* target = arg == "--reduction" ? &reduction : arg == "--mode" ? &mode : &limit;
            if (!ParseInt(argv[++i], target)) return Usage();
        } else {
            return Usage();
        }
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mpadecode: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const uint32_t outputMode = static_cast<uint32_t>(mode) | (eightBit ? 8u : 0u);

    const std::string outPath = argv[2];
    const std::string tempPath = outPath + ".part";
    std::FILE* out = std::fopen(tempPath.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "mpadecode: cannot write %s\n", outPath.c_str());
        return 1;
    }
    const MpegDecoderEntryPoints& decoder = gMpegDecoderVariants[0][0];
    MpegFrameHeader header{};
    int32_t frameLength = 0;
    long pos = FindFrame(data, 0, &header, &frameLength);
    std::vector<uint8_t> pcm(1152 * 2 * 2);
    MpegOutputFormat shown{};
    long frames = 0;
    bool ready = false;
    while (pos >= 0 && static_cast<size_t>(pos) < data.size()) {
        if (!ready) {
            if (!decoder.init(&header, frameLength, static_cast<int32_t>(reduction), 0, outputMode,
                              static_cast<int32_t>(limit))) {
                pos = FindFrame(data, static_cast<size_t>(pos) + 1, &header, &frameLength);
                continue;
            }
            MpegOutputFormat format{};
            decoder.getFormat(&format);
            if (std::memcmp(&format, &shown, sizeof format) != 0) {
                std::fprintf(stderr, "channels %d rate %d bits %d samples-per-frame %d frame-bytes %d\n",
                             format.channels, format.sampleRate, format.bitsPerSample, format.samplesPerFrame,
                             format.frameBytes);
                shown = format;
            }
            ready = true;
        }
        const MpegDecodeResult r = decoder.decode(data.data() + pos, static_cast<uint32_t>(data.size() - pos),
                                                  pcm.data());
        if (r.bytesConsumed == 0) {
            ready = false;
            pos = FindFrame(data, static_cast<size_t>(pos) + 1, &header, &frameLength);
            continue;
        }
        if (r.pcmBytes > 0 && std::fwrite(pcm.data(), 1, r.pcmBytes, out) != r.pcmBytes) {
            std::fprintf(stderr, "mpadecode: write failed\n");
            std::fclose(out);
            std::remove(tempPath.c_str());
            return 1;
        }
        ++frames;
        pos += r.bytesConsumed;
    }
    if (std::fclose(out) != 0 || std::rename(tempPath.c_str(), outPath.c_str()) != 0) {
        std::fprintf(stderr, "mpadecode: cannot write %s\n", outPath.c_str());
        std::remove(tempPath.c_str());
        return 1;
    }
    std::fprintf(stderr, "frames %ld\n", frames);
    return 0;
}
