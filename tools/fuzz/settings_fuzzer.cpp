// libFuzzer target: the settings file. The input is the file; its checksum
// and layout version are put right first, so the fuzzer reaches the image,
// the music player's record and the aircraft list behind them.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "frame/settings_store.h"
#include "tools/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch();
  static SettingsStore* store = new SettingsStore();  // reads the registry once
  std::vector<uint8_t> file(data, data + size);
  if (file.size() >= kSettingsImageSize && file.size() >= 12) {
    const uint32_t sum = SettingsChecksum(file.data());
    const uint32_t version = kSettingsLayoutVersion;
    for (int i = 0; i < 4; ++i) {
      file[4 + i] = static_cast<uint8_t>(sum >> (8 * i));
      file[8 + i] = static_cast<uint8_t>(version >> (8 * i));
    }
  }
  plat::SetCurrentFolder(fuzz::Scratch().string());
  fuzz::WriteInput(kSettingsFileName, file.data(), file.size());
  store->Load(nullptr);
  store->GetAircraftCount();
  store->GetAircraftOrder(0);
  std::unique_ptr<char[]> playlist = store->GetPlaylist();
  return 0;
}
