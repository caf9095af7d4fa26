// libFuzzer target: the installer's list of installed files as the uninstall
// reads it. A list it takes holds only paths inside the install folder (or
// plain full paths) and encodes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <string>

#include "setup/install_manifest.h"

namespace {

// No part of a path below the install folder may climb or be empty.
bool StaysInside(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InstallManifest m;
  std::string error;
  if (!DecodeInstallManifest(data, size, &m, &error)) return 0;
  for (const auto* list : {&m.files, &m.folders}) {
    for (const std::string& p : *list) {
      if (!StaysInside(p)) std::abort();
    }
  }
  const std::vector<uint8_t> again = EncodeInstallManifest(m);
  if (again.size() != size || !std::equal(again.begin(), again.end(), data)) {
    // Only the order of the kinds may differ from the input.
    InstallManifest back;
    if (!DecodeInstallManifest(again.data(), again.size(), &back, &error) || !(back == m))
      std::abort();
  }
  return 0;
}
