// libFuzzer target: the registry store file. A file the reader takes must
// write back to a file it takes again, unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/sys/registry_local.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  plat::registry::RegistryTree tree;
  std::string error;
  if (!plat::registry::ParseRegistryFile(text, tree, error)) return 0;
  const std::string written = plat::registry::WriteRegistryFile(tree);
  plat::registry::RegistryTree again;
  if (!plat::registry::ParseRegistryFile(written, again, error)) std::abort();
  if (plat::registry::WriteRegistryFile(again) != written) std::abort();
  return 0;
}
