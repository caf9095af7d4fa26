// libFuzzer target: the ID3 tags of a music file, as the file input stage
// opens it: a trailing ID3v1 tag taken off the length, leading ID3v2 tags of
// every version skipped.
#include <cstdint>
#include <cstdlib>

#include "player/engine_context.h"
#include "player/file_input_stage.h"
#include "tools/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInput("song.mp3", data, size);
  EngineContext context;
  FileInputStage stage(&context);
  if (stage.SetUrl(path.c_str()) != 0) return 0;
  if (stage.OpenFile() == 0) {
    int32_t length = -1;
    stage.GetStreamLength(&length);
    if (length < 0 || static_cast<size_t>(length) > size) std::abort();
    stage.CloseFile();
  }
  return 0;
}
