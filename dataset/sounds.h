#pragma once
// The scene's effect sounds, synthesised: a jet engine's roar (looping), a
// cannon shot, an explosion and a missile launch, as WAVE files.
#include <cstdint>
#include <vector>

namespace dataset {

constexpr int kSoundRate = 22050;

// Interleaved 16-bit samples of one or two channels.
struct Sound {
  int channels = 1;
  int rate = kSoundRate;
  std::vector<int16_t> samples;
};

// A turbine's broadband roar with its whine; the end runs seamlessly into
// the start, as it plays looping.
Sound JetEngineSound();
// A cannon shot: a sharp crack over a short boom and a rumbling tail.
Sound GunfireSound();
// A blast, then a long rumbling body with crackle and a deep thump; stereo.
Sound ExplosionSound();
// Ignition, then a rocket's rising hiss and roar fading as it leaves.
Sound MissileLaunchSound();

// A RIFF WAVE image: a 16-byte PCM "fmt " chunk and the "data" chunk.
std::vector<uint8_t> EncodeWave(const Sound& sound);

}  // namespace dataset
