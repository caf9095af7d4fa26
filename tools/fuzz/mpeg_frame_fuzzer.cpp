// libFuzzer target for the MPEG audio decoder. The first input byte picks an
// output mode, a reduction and one of a few stream headers; the rest is fed
// twice: as a stream (found, initialised and decoded the way the player does)
// and as frames decoded after an init with the chosen header.
#include "mpegaudio/mpegaudio.h"
#include "tools/mpadecode/stream_decoder.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const uint8_t kHeaders[8][4] = {
    {0xFF, 0xFB, 0x90, 0x44},  // MPEG-1 128k 44.1k joint
    {0xFF, 0xFB, 0x90, 0xC4},  // MPEG-1 mono
    {0xFF, 0xFA, 0xE0, 0x04},  // MPEG-1 320k 44.1k stereo, CRC
    {0xFF, 0xFB, 0x00, 0x64},  // MPEG-1 free format joint
    {0xFF, 0xF3, 0x84, 0x64},  // MPEG-2 64k 24k joint
    {0xFF, 0xF2, 0x54, 0xC4},  // MPEG-2 40k 24k mono, CRC
    {0xFF, 0xE3, 0x58, 0x44},  // MPEG-2.5 40k 8k joint
    {0xFF, 0xE3, 0x48, 0xC4},  // MPEG-2.5 32k 8k mono
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t control = data[0];
    // An exact-size copy: any read past the end is a finding.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    const uint32_t mode = (control & 3u) | ((control & 4u) ? 8u : 0u);
    const int32_t reduction = (control >> 3) & 3;

    StreamDecodeOptions options;
    options.outputMode = mode;
    options.reduction = reduction;
    options.maxFrames = 64;
    options.sink = [](const uint8_t*, size_t) { return true; };
    StreamDecodeResult result;
    DecodeStream(bytes.data(), bytes.size(), options, &result);

    const uint8_t* h = kHeaders[(control >> 5) & 7];
    MpegFrameHeader header{};
    const int32_t length = ComputeMpegFrameLength(h, 4, &header);
    if (!InitMpegDecoder(&header, length > 0 ? length : 300, reduction, 0, mode, 24000)) return 0;
    std::vector<uint8_t> pcm(1152 * 2 * 2);
    size_t pos = 0;
    for (int frame = 0; frame < 64 && pos < bytes.size(); ++frame) {
        const MpegDecodeResult r = DecodeMpegFrame(bytes.data() + pos, static_cast<uint32_t>(bytes.size() - pos), pcm.data());
        if (r.bytesConsumed == 0 || r.pcmBytes > pcm.size()) break;
        pos += r.bytesConsumed;
    }
    return 0;
}
