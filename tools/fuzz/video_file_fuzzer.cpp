// libFuzzer target for video files: the input as a file image through the
// container and codec libraries behind the platform's video reader (custom
// in-memory reads and seeks), then a few frames forward and back and the
// sound (decoded by its own thread) read at its edges. Every read must stay inside its buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/video/video_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string why;
  auto v = plat::VideoFile::OpenMemory(std::vector<uint8_t>(data, data + size), &why);
  if (!v) return 0;
  if (v->HasVideo()) {
    const plat::VideoStreamInfo& info = v->Video();
    const size_t pixels = static_cast<size_t>(info.width) * static_cast<size_t>(info.height);
    volatile uint32_t sum = 0;
    for (int64_t n : {info.start + 1, info.start + info.length - 1, info.start, info.start + 2}) {
      if (const uint16_t* f = v->Frame(n)) sum = sum + f[0] + f[pixels - 1];
    }
  }
  if (v->HasAudio()) {
    std::vector<uint8_t> out(4096);
    // A read while the sound thread decodes, then the whole track.
    v->ReadAudio(0, 64, out.data(), out.size());
    v->WaitForAudio();
    const int64_t length = v->Audio().length;
    v->ReadAudio(0, 1 << 20, out.data(), out.size());
    v->ReadAudio(length - 3, 1000, out.data(), out.size());
    v->ReadAudio(length, 1, out.data(), out.size());
  }
  return 0;
}
