// libFuzzer target: the desktop folder as the installer and the uninstall find
// it, from user-dirs.dirs in the configuration folder. Whatever the file says,
// the answer is a full path or none.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/sys/special_folders.h"
#include "tools/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch();  // points $HOME and $XDG_CONFIG_HOME at the scratch folder
  fuzz::WriteInput("config/user-dirs.dirs", data, size);
  const std::filesystem::path desktop = plat::GetSpecialFolder(plat::SpecialFolder::kDesktop);
  if (!desktop.empty() && !desktop.is_absolute()) std::abort();
  return 0;
}
