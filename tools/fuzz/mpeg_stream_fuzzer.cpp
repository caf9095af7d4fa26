// libFuzzer target: a whole MPEG audio stream decoded the way the player
// drives the decoder (find a frame, init, decode, resync on a bad frame),
// through every cell of the decoder table. The first byte picks the cell,
// the output mode and the reduction.
#include <cstdint>
#include <vector>

#include "tools/mpadecode/stream_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t control = data[0];
  const std::vector<uint8_t> bytes(data + 1, data + size);  // exact size: overreads show
  StreamDecodeOptions options;
  options.arithmetic = control & 1;
  options.rate = (control >> 1) & 1;
  options.outputMode = ((control >> 2) & 3u) | ((control & 0x10u) ? 8u : 0u);
  options.reduction = (control >> 5) & 3;
  options.frequencyLimit = (control & 0x80) ? 8000 : 24000;
  options.maxFrames = 400;
  size_t total = 0;
  options.sink = [&total](const uint8_t*, size_t n) {
    total += n;
    return true;
  };
  StreamDecodeResult result;
  DecodeStream(bytes.data(), bytes.size(), options, &result);
  return 0;
}
