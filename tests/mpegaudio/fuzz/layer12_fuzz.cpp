// libFuzzer target for the layer I/II decoders (float and fixed point) and
// the 8 kHz converter. Not part of the CMake build; from the repository root:
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I. \
//     tests/mpegaudio/fuzz/layer12_fuzz.cpp mpegaudio/*.cpp -o /tmp/layer12_fuzz
//   /tmp/layer12_fuzz -max_total_time=600 -max_len=4096
// The first input byte picks the cell and output mode; the rest is a stream
// whose first header is forced to layer I or II.
#include "mpegaudio/mpegaudio.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const uint8_t control = data[0];
    std::vector<uint8_t> stream(data + 1, data + size);  // exact size: overreads are caught
    stream[0] = 0xFF;
    stream[1] = static_cast<uint8_t>(0xF0 | (stream[1] & 0x09) | ((control & 1) ? 0x06 : 0x04));
    const int arithmetic = (control >> 1) & 1;
    const int rate = (control >> 2) & 1;
    const uint32_t mode = (control >> 3) & 0x0F;
    const MpegDecoderEntryPoints& d = gMpegDecoderVariants[arithmetic][rate];
    MpegFrameHeader h{};
    int32_t bitrate = 0;
    int32_t length = ParseMpegFrameHeader(stream.data(), static_cast<int32_t>(stream.size()), &h, &bitrate);
    if (length <= 0) length = static_cast<int32_t>(1 + control % 200);  // hostile lengths too
    if (!d.init(&h, length, (control >> 5) & 3, 0, mode, 24000)) return 0;
    static uint8_t pcm[1152 * 2 * 2];
    size_t pos = 0;
    for (int frames = 0; frames < 64 && pos < stream.size(); ++frames) {
        const MpegDecodeResult r =
            d.decode(stream.data() + pos, static_cast<uint32_t>(stream.size() - pos), pcm);
        if (r.bytesConsumed == 0 || r.pcmBytes > sizeof pcm) break;
        pos += r.bytesConsumed;
    }
    return 0;
}
