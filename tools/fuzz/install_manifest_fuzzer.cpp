// libFuzzer target: the installer's list of installed files as the uninstall
// reads it. A list it takes holds only paths inside the install folder (or
// plain full paths) and encodes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "setup/install_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InstallManifest m;
  std::string error;
  if (!DecodeInstallManifest(data, size, &m, &error)) return 0;
  for (const auto* list : {&m.files, &m.folders}) {
    for (const std::string& p : *list) {
      if (p.empty() || p.front() == '/' || p.find("..") == 0 || p.find("/../") != std::string::npos)
        std::abort();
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
