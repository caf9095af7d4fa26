// libFuzzer target: the resource package, as a caller's image, through the
// directory reader, and as the package file texpk.dat in the current folder;
// every entry it lists is looked up and read.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame/resource_pack.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

void ReadEverything(ResourcePack& pack, const std::vector<ResourcePackEntry>& directory) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < directory.size() && i < 64; ++i) {
    const std::string name(directory[i].name, strnlen(directory[i].name, sizeof directory[i].name));
    pack.ReadEntry(out, name.c_str());
  }
  char listing[4096];
  int capacity = sizeof listing;
  pack.ListFiles(nullptr, "*.jpg", capacity, listing, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  std::vector<ResourcePackEntry> directory;
  uint32_t total = 0, count = 0;
  ResourcePack::ReadDirectory(directory, bytes.data(), bytes.size(), total, count);
  {
    ResourcePack image(nullptr, bytes.data(), bytes.size());
    ReadEverything(image, directory);
  }
  {
    // A program file with a package appended: found by scanning.
    fuzz::WriteInput("program", data, size);
    ResourcePack appended("program", nullptr, 0);
    ReadEverything(appended, directory);
  }
  fuzz::WriteInput("program", nullptr, 0);
  fuzz::WriteInput("texpk.dat", data, size);
  {
    // No program file of that name: the package file is opened instead.
    ResourcePack file("no-such-program", nullptr, 0);
    ReadEverything(file, directory);
  }
  return 0;
}
