// libFuzzer target: WAVE images, as the program's resources are parsed, as
// files from the wav folder, and, when the format is one the device takes,
// made into a buffer (stereo mixed down) on a loopback sound device.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/sound_manager.h"
#include "platform/sound/sound.h"
#include "tools/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::unique_ptr<plat::SoundDevice> device = [] {
    plat::SoundDeviceOptions o;
    o.output = plat::SoundOutput::kLoopback;
    o.monoVoices = 2;
    return plat::SoundDevice::Open(o, nullptr);
  }();
  // An exact-size copy: any read past the end is a finding.
  const std::vector<uint8_t> bytes(data, data + size);
  plat::WaveFormat format;
  const uint8_t* samples = nullptr;
  uint32_t length = 0;
  std::string why;
  ParseWave(bytes.data(), bytes.size(), nullptr, &samples, nullptr, &why);
  ParseWave(bytes.data(), bytes.size(), &format, nullptr, nullptr, &why);
  if (ParseWave(bytes.data(), bytes.size(), &format, &samples, &length, &why)) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) sum += samples[i];  // the whole chunk is inside
    if (CheckWaveFormat(format).empty() && device) {
      auto buffer = device->CreateStaticBuffer(format, samples, length, (sum & 1) == 0);
      if (buffer) buffer->Play(false);
    }
  }
  fuzz::WriteInput("sound.wav", data, size);
  std::vector<uint8_t> view;
  MapWaveFile("SOUND.WAV", &format, &samples, &length, &view, &why);
  return 0;
}
