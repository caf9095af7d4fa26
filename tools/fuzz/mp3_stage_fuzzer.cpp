// libFuzzer target: the player's decoder stage finding a stream, its first
// three frames and its VBR header, and timing it (a file read directly), and
// the VBR header reader and the cut-frame check on the bytes themselves.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "player/engine_context.h"
#include "player/mp3_decoder_stage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VbrHeaderInfo info;
  ReadVbrHeader(data, static_cast<uint32_t>(size), &info);
  FrameIsCutShort(data, static_cast<uint32_t>(size));

  static const std::string path = "/tmp/mp3_stage_fuzzer." + std::to_string(getpid());
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  EngineContext context;
  Mp3DecoderStage stage(&context);
  float seconds = 0;
  stage.GetTrackSeconds(("file://" + path).c_str(), &seconds);
  return 0;
}
