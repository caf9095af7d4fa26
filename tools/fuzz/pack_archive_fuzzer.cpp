// libFuzzer target: the installer's archive, bare or behind a program with
// its trailer. An archive the reader takes is extracted into a fresh folder;
// nothing may land outside it and no link may appear in it.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "setup/pack_archive.h"
#include "tools/fuzz/fuzz_support.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path input = fuzz::WriteInput("installer", data, size);
  PackArchive pack;
  if (pack.OpenAppended(input) == 0) return 0;
  const fs::path out = fuzz::Scratch() / "out";
  std::error_code ec;
  fs::remove_all(out, ec);
  fs::create_directories(out / "inside");
  pack.ExtractInto(out / "inside");
  pack.ExtractEntry(out / "one", "skyrondo");
  // Everything made is a plain folder or file below out.
  for (auto it = fs::recursive_directory_iterator(out, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_symlink() || !(it->is_directory() || it->is_regular_file())) std::abort();
  }
  if (fs::exists(fuzz::Scratch() / "inside")) std::abort();
  fs::remove_all(out, ec);
  return 0;
}
