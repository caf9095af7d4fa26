// mpadecode IN OUT [--reduction N] [--mode N] [--limit HZ] [--eight-bit] [--variant R,C]
// Decodes an MPEG audio stream to raw interleaved PCM (signed 16-bit little
// endian, or unsigned 8-bit) exactly as the player's decoder stage drives the
// decoder, and prints the output format on stderr.
#include "tools/mpadecode/stream_decoder.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: mpadecode IN OUT [--reduction N] [--mode N] [--limit HZ] [--eight-bit] [--variant R,C]\n"
                 "  --variant R,C  decoder cell: R 0 float, 1 fixed point; C 0 own rate, 1 8 kHz\n");
    return 2;
}

bool ParseInt(const char* text, long* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0') return false;
    *out = v;
    return true;
}

// The whole input: mapped when it is a regular file (no copy, and far fewer
// page faults than filling a buffer of the same size), read otherwise.
struct InputBytes {
    bool ok = false;
    const uint8_t* data = nullptr;
    size_t size = 0;
    void* mapped = nullptr;
    std::vector<uint8_t> copy;
    InputBytes() = default;
    InputBytes(const InputBytes&) = delete;
    InputBytes& operator=(const InputBytes&) = delete;
    ~InputBytes() {
        if (mapped != nullptr) munmap(mapped, size);
    }
};

void ReadInput(const char* path, InputBytes& in) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (p != MAP_FAILED) {
            in.mapped = p;
            in.size = static_cast<size_t>(st.st_size);
            in.data = static_cast<const uint8_t*>(p);
            in.ok = true;
            close(fd);
            return;
        }
    }
    uint8_t chunk[1 << 16];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) in.copy.insert(in.copy.end(), chunk, chunk + n);
    in.ok = n == 0;
    close(fd);
    in.data = in.copy.data();
    in.size = in.copy.size();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    long reduction = 0, mode = 0, limit = 24000;
    bool eightBit = false;
    long arithmetic = 0, rate = 0;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--eight-bit") {
            eightBit = true;
        } else if (arg == "--variant" && i + 1 < argc) {
            const std::string v = argv[++i];
            if (v.size() != 3 || v[1] != ',' || (v[0] != '0' && v[0] != '1') || (v[2] != '0' && v[2] != '1'))
                return Usage();
            arithmetic = v[0] - '0';
            rate = v[2] - '0';
        } else if ((arg == "--reduction" || arg == "--mode" || arg == "--limit") && i + 1 < argc) {
            long* target = arg == "--reduction" ? &reduction : arg == "--mode" ? &mode : &limit;
            if (!ParseInt(argv[++i], target)) return Usage();
        } else {
            return Usage();
        }
    }
    InputBytes input;
    ReadInput(argv[1], input);
    if (!input.ok) {
        std::fprintf(stderr, "mpadecode: cannot read %s\n", argv[1]);
        return 1;
    }

    // Written to a temporary name first, so a failed run leaves no partial OUT.
    const std::string outPath = argv[2];
    const std::string tempPath = outPath + ".part";
    std::FILE* out = std::fopen(tempPath.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "mpadecode: cannot write %s\n", outPath.c_str());
        return 1;
    }
    // The decoder hands over large blocks already: write them straight through.
    std::setvbuf(out, nullptr, _IONBF, 0);

    StreamDecodeOptions options;
    options.arithmetic = static_cast<int32_t>(arithmetic);
    options.rate = static_cast<int32_t>(rate);
    options.reduction = static_cast<int32_t>(reduction);
    options.outputMode = static_cast<uint32_t>(mode) | (eightBit ? 8u : 0u);
    options.frequencyLimit = static_cast<int32_t>(limit);
    bool written = true;
    options.sink = [&](const uint8_t* pcm, size_t bytes) {
        written = std::fwrite(pcm, 1, bytes, out) == bytes;
        return written;
    };
    StreamDecodeResult result;
    const bool decoded = DecodeStream(input.data, input.size, options, &result);
    const bool closed = std::fclose(out) == 0;
    if (!decoded || !written || !closed || std::rename(tempPath.c_str(), outPath.c_str()) != 0) {
        std::remove(tempPath.c_str());
        if (!decoded && written)
            std::fprintf(stderr, "mpadecode: no decodable MPEG audio frame in %s\n", argv[1]);
        else
            std::fprintf(stderr, "mpadecode: cannot write %s\n", outPath.c_str());
        return 1;
    }
    const MpegOutputFormat& f = result.format;
    std::fprintf(stderr, "channels %d rate %d bits %d samples-per-frame %d frame-bytes %d frames %zu\n",
                 f.channels, f.sampleRate, f.bitsPerSample, f.samplesPerFrame, f.frameBytes, result.frames);
    return 0;
}
