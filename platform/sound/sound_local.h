#pragma once
// For the sound layer's own files: the mixer behind a device, its voices
// (one per buffer) and the mixer sources they share.
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <memory>
#include <vector>

#include "platform/sound/sound.h"

namespace plat {

class SoundMixer;

// Samples in the mixer, shared by a buffer and its duplicates.
struct SampleBlock {
  SoundMixer* mixer = nullptr;
  ALuint id = 0;
  bool stereo = false;
  ALenum format = 0;
  size_t bytes = 0;       // the samples' size
  uint32_t frameBytes = 1;  // one sample of every channel
  ~SampleBlock();
};

// What a buffer is, whether or not it has a mixer source right now.
struct SoundVoice {
  std::shared_ptr<SampleBlock> samples;
  bool positioned = false;
  int32_t volume = DSBVOLUME_MAX;
  Sound3DParameters params;   // in effect
  Sound3DParameters pending;  // waiting for the listener's commit
  bool pendingPosition = false, pendingVelocity = false, pendingOther = false;
  bool playing = false;  // playing in name, with or without a source
  bool looping = false;
  int source = -1;          // index into SoundMixer::sources_, -1 without one
  ALint resumeOffset = 0;   // sample frame to go on from
};

struct ListenerState {
  SoundVector position, velocity;
  SoundVector front{0, 0, 1}, top{0, 1, 0};
  float doppler = 1.0f;
};

class SoundMixer {
 public:
  SoundMixer(ALCdevice* device, ALCcontext* context, bool loopback, uint32_t rate);
  ~SoundMixer();
  void MakeCurrent();
  void MakeSources(int mono, int stereo);

  SoundVoice* NewVoice(std::shared_ptr<SampleBlock> samples, bool positioned);
  void DeleteVoice(SoundVoice* v);

  void Play(SoundVoice* v, bool looping);
  void Stop(SoundVoice* v);
  bool IsPlaying(SoundVoice* v);
  // Bytes from the start to where the voice plays (or would go on from).
  size_t PlayPosition(SoundVoice* v);
  void SetPlayPosition(SoundVoice* v, size_t byte);
  // Writes what is in effect for the voice to its source.
  void Apply(SoundVoice* v);
  // How loud the voice reaches the listener, 0..1.
  float Audibility(const SoundVoice& v) const;

  void ApplyListener();
  void Commit();
  size_t SourceCount() const { return sources_.size(); }

  ALCdevice* device_;
  ALCcontext* context_;
  bool loopback_;
  uint32_t rate_;
  bool muted_ = false;
  ListenerState listener_, listenerPending_;
  bool listenerPendingPosition_ = false, listenerPendingVelocity_ = false,
       listenerPendingOrientation_ = false, listenerPendingDoppler_ = false;

 private:
  struct Source {
    ALuint id = 0;
    bool stereo = false;
    SoundVoice* owner = nullptr;
  };
  // Ends voices whose one-shot play ran out, freeing their sources.
  void Reap();
  // Finds v a source: a free one, else one held by a voice quieter than
  // margin x v's loudness, which yields it. False when none.
  bool GiveSource(SoundVoice* v, float margin);
  void Attach(SoundVoice* v, int source);
  // Takes the source from v, keeping where it stood.
  void Detach(SoundVoice* v);

  std::vector<Source> sources_;
  std::vector<std::unique_ptr<SoundVoice>> voices_;
};

// Gain of a volume in hundredths of a decibel.
float GainOfVolume(int32_t volume);

}  // namespace plat
