// Writes the synthesised engine sound as a WAVE file, to be compiled into
// the program.
#include <cstdio>

#include "dataset/sounds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_engine_sound OUT.wav\n");
    return 2;
  }
  const std::vector<uint8_t> wave = dataset::EncodeWave(dataset::JetEngineSound());
  FILE* f = std::fopen(argv[1], "wb");
  bool ok = f && std::fwrite(wave.data(), 1, wave.size(), f) == wave.size();
  if (f) ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "make_engine_sound: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
