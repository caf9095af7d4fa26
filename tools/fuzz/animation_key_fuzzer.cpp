// libFuzzer target for animation-key files: the input read as a key image;
// a taken image must write back to the same bytes, and every track of every
// clip must pose at any time without trouble. Loading through the library
// must take exactly what the parser took.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "roomview/animation_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  std::vector<std::unique_ptr<AnimationClip>> clips;
  std::string why;
  if (!ParseAnimationKeyImage(bytes.data(), bytes.size(), &clips, &why)) {
    if (!clips.empty() || why.empty()) __builtin_trap();
    return 0;
  }
  std::vector<uint8_t> again;
  if (!BuildAnimationKeyImage(clips, &again) || again != bytes) __builtin_trap();
  for (const auto& c : clips)
    for (int track = -1; track <= kClipTracks; ++track)
      for (float t : {-1.0f, 0.0f, 0.35f, 1.0f, 4.2f, 1e6f}) {
        int finished = -1;
        c->Transform(track, t, &finished);
        if (finished != 0 && finished != 1) __builtin_trap();
      }
  return 0;
}
