// libFuzzer target for house models: the input as a .x file image through
// the reader, then as a file through the model loader (mesh split, welding,
// smoothing when the input's length is odd, bounds and centring); every
// subset index must stay inside its subset. The loader writes a line for
// every refused file: run with -close_fd_mask=2.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/texture_registry.h"
#include "platform/xfile/xfile.h"
#include "roomview/model_file.h"

namespace {

// The loader takes a file name: the input is written to a file, in memory
// where the machine offers it (a disk-backed /tmp slows the run threefold).
// Never destroyed: the exit handler that removes the file still reads it.
const std::string& ScratchFile() {
  static const std::string* path = [] {
    std::error_code ignored;
    const std::filesystem::path dir = std::filesystem::is_directory("/dev/shm", ignored)
                                          ? std::filesystem::path("/dev/shm")
                                          : std::filesystem::temp_directory_path();
    auto* p = new std::string((dir / ("xfile-fuzz-" + std::to_string(getpid()) + ".x")).string());
    std::atexit([] { std::remove(ScratchFile().c_str()); });
    return p;
  }();
  return *path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy: any read past the end is a finding.
  const std::vector<uint8_t> bytes(data, data + size);
  plat::XFileDocument document;
  std::string error;
  plat::ReadXFileDocument(bytes.data(), bytes.size(), &document, &error);

  if (FILE* f = std::fopen(ScratchFile().c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  {
    ModelFile model;
    if (model.Load(ScratchFile().c_str(), static_cast<int>(size & 1), 0.3f, 0.0001f, 0.01f) ==
        plat::kOk) {
      const plat::D3DVERTEX* v = nullptr;
      const uint16_t* i = nullptr;
      int vc = 0, ic = 0;
      model.root->FindMesh("", &v, &vc, &i, &ic);
      for (ModelNode* n = model.root->child; n; n = n->next)
        if (auto* mesh = dynamic_cast<XFileMesh*>(n))
          for (const XMeshSubset& s : mesh->subsets)
            for (uint16_t index : s.indices)
              if (index >= s.vertices.size()) __builtin_trap();  // an index past its subset
    }
  }
  while (gUsedTextureSlotCount > 0) ReleaseTextureSlot(gUsedTextureSlots[0]);
  ResetTextureSlots();
  return 0;
}
