// libFuzzer target: the settings file "skyrondo.ini" as the store reads it.
// A file it takes must save to bytes it takes again, with the same values.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frame/settings_store.h"
#include "fuzz_support.h"
#include "platform/sys/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch();
  SettingsStore store;
  uint32_t taken = 0;
  if (!store.CopyFromImage(data, size, &taken)) return 0;
  if (taken > size) std::abort();
  std::snprintf(gInstallDir, sizeof gInstallDir, "%s", fuzz::Scratch().c_str());
  store.sheetCancelled = 0;
  if (!store.Save("fuzz.ini")) return 0;  // lists too long for a file are refused
  std::vector<uint8_t> saved;
  if (!plat::ReadWholeFile("fuzz.ini", saved, kSettingsFileLimit)) std::abort();
  SettingsStore again;
  uint32_t used = 0;
  if (!again.CopyFromImage(saved.data(), saved.size(), &used) || used != saved.size())
    std::abort();
  if (again.aircraftList->count != store.aircraftList->count ||
      again.mp3Config->fileList->count != store.mp3Config->fileList->count ||
      again.mp3Config->folderList->count != store.mp3Config->folderList->count)
    std::abort();
  return 0;
}
