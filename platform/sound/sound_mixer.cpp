// The mixer behind a sound device: buffers become mixer sources while they
// play, and when there are more playing buffers than sources the quietest
// or farthest give theirs up.
#include <algorithm>
#include <cmath>

#include "platform/sound/sound_local.h"

namespace plat {
namespace {

// The mixer is right-handed: the z axis turns round.
void SetVector(ALuint source, ALenum what, const SoundVector& v) {
  alSource3f(source, what, v.x, v.y, -v.z);
}

// A looping buffer takes a source from another only when clearly louder, so
// that two of about the same loudness do not trade it every frame.
constexpr float kTakeBackMargin = 0.8f;

}  // namespace

// A volume of 0 gives 1.0 and -2000 (20 dB down) gives 10^-1 = 0.1. The lowest volume returns
// exactly 0, since the formula alone would leave a faint gain there.
float GainOfVolume(int32_t volume) {
  volume = std::clamp(volume, DSBVOLUME_MIN, DSBVOLUME_MAX);
  if (volume == DSBVOLUME_MIN) return 0.0f;
  return std::pow(10.0f, static_cast<float>(volume) / 2000.0f);
}

// A block that never got a mixer or an id has nothing to delete. The mixer pointer is not owning,
// so the mixer must outlive its blocks.
SampleBlock::~SampleBlock() {
  if (!mixer || !id) return;
  mixer->MakeCurrent();
  alDeleteBuffers(1, &id);
}

SoundMixer::SoundMixer(ALCdevice* device, ALCcontext* context, bool loopback, uint32_t rate)
    : device_(device), context_(context), loopback_(loopback), rate_(rate) {}

// The order matters: OpenAL refuses to delete a buffer that a source still holds, so the sources
// let go first. The context is destroyed only when it is no longer current.
SoundMixer::~SoundMixer() {
  MakeCurrent();
  for (Source& s : sources_) {
    alSourceStop(s.id);
    alSourcei(s.id, AL_BUFFER, 0);
    alDeleteSources(1, &s.id);
  }
  // Dropping the last reference to a sample block runs its destructor, which calls MakeCurrent on
  // this mixer, so the context must still exist here.
  voices_.clear();
  if (alcGetThreadContext() == context_) alcSetThreadContext(nullptr);
  if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
  alcDestroyContext(context_);
  alcCloseDevice(device_);
}

void SoundMixer::MakeCurrent() {
  if (alcGetThreadContext() != context_) alcSetThreadContext(context_);
}

// The first mono indices become mono sources and the rest stereo: with 3 and 2, indices 0 to 2 are
// mono and 3 to 4 stereo.
void SoundMixer::MakeSources(int mono, int stereo) {
  MakeCurrent();
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  for (int i = 0; i < mono + stereo; ++i) {
    Source s;
    // Clears any older error, so the check below sees only this alGenSources.
    alGetError();
    alGenSources(1, &s.id);
    if (alGetError() != AL_NO_ERROR) break;  // fewer than granted: the rest share
    s.stereo = i >= mono;
    sources_.push_back(s);
  }
  ApplyListener();
}

// Each voice is allocated on its own, so the returned pointer stays valid while voices_ grows,
// until DeleteVoice or the mixer's end.
SoundVoice* SoundMixer::NewVoice(std::shared_ptr<SampleBlock> samples, bool positioned) {
  auto v = std::make_unique<SoundVoice>();
  v->samples = std::move(samples);
  v->positioned = positioned;
  voices_.push_back(std::move(v));
  return voices_.back().get();
}

void SoundMixer::DeleteVoice(SoundVoice* v) {
  MakeCurrent();
  // Without this the source's owner would dangle and the source would still hold the voice's
  // buffer.
  if (v->source >= 0) Detach(v);
  std::erase_if(voices_, [v](const std::unique_ptr<SoundVoice>& p) { return p.get() == v; });
}

// Follows the inverse clamped distance model with a rolloff of 1, so the ranking matches what the
// mixer renders. At full volume with a minimum distance of 1, a voice 4 away scores 1/4 = 0.25;
// anything nearer than the minimum scores its full gain.
float SoundMixer::Audibility(const SoundVoice& v) const {
  const float gain = GainOfVolume(v.volume);
  if (!v.positioned || v.params.mode == DS3DMODE_DISABLE) return gain;
  SoundVector d = v.params.position;
  // A head-relative position is already an offset from the listener, so only the normal mode
  // subtracts.
  if (v.params.mode == DS3DMODE_NORMAL) {
    d.x -= listener_.position.x;
    d.y -= listener_.position.y;
    d.z -= listener_.position.z;
  }
  const float minD = std::max(v.params.minDistance, 1e-6f);
  const float maxD = std::max(v.params.maxDistance, minD);
  const float dist = std::clamp(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), minD, maxD);
  return gain * minD / dist;
}

void SoundMixer::Apply(SoundVoice* v) {
  // Nothing is lost without a source: Attach calls this again once the voice gets one.
  if (v->source < 0) return;
  MakeCurrent();
  const ALuint id = sources_[v->source].id;
  alSourcef(id, AL_GAIN, GainOfVolume(v->volume));
  // Sources pass from voice to voice, so this overwrites the last owner's placement. The distances
  // can stay as they are, since a rolloff of 0 takes them out of the sum.
  if (!v->positioned || v->params.mode == DS3DMODE_DISABLE) {
    alSourcei(id, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(id, AL_POSITION, 0, 0, 0);
    alSource3f(id, AL_VELOCITY, 0, 0, 0);
    alSourcef(id, AL_ROLLOFF_FACTOR, 0.0f);
    return;
  }
  alSourcei(id, AL_SOURCE_RELATIVE, v->params.mode == DS3DMODE_HEADRELATIVE ? AL_TRUE : AL_FALSE);
  SetVector(id, AL_POSITION, v->params.position);
  SetVector(id, AL_VELOCITY, v->params.velocity);
  alSourcef(id, AL_ROLLOFF_FACTOR, 1.0f);
  alSourcef(id, AL_REFERENCE_DISTANCE, std::max(v->params.minDistance, 1e-6f));
  alSourcef(id, AL_MAX_DISTANCE, std::max(v->params.maxDistance, v->params.minDistance));
}

// Expects a source without an owner and a voice without a source. Both ends of the link are set
// first because Apply finds the source through the voice.
void SoundMixer::Attach(SoundVoice* v, int source) {
  Source& s = sources_[source];
  s.owner = v;
  v->source = source;
  alSourcei(s.id, AL_BUFFER, static_cast<ALint>(v->samples->id));
  alSourcei(s.id, AL_LOOPING, v->looping ? AL_TRUE : AL_FALSE);
  Apply(v);
  // The offset refers to the attached buffer, so it comes after AL_BUFFER; set before the play
  // call, it is where playing begins.
  alSourcei(s.id, AL_SAMPLE_OFFSET, v->resumeOffset);
  alSourcePlay(s.id);
}

// Needs a voice that has a source. It leaves playing alone, so the caller decides whether the
// voice waits for another source or is over. State and offset are read before the stop, which
// would lose them.
void SoundMixer::Detach(SoundVoice* v) {
  Source& s = sources_[v->source];
  ALint state = AL_STOPPED;
  alGetSourcei(s.id, AL_SOURCE_STATE, &state);
  ALint offset = 0;
  alGetSourcei(s.id, AL_SAMPLE_OFFSET, &offset);
  // A one-shot that ran out starts over next time, as a finished buffer does.
  v->resumeOffset = state == AL_STOPPED ? 0 : offset;
  alSourceStop(s.id);
  alSourcei(s.id, AL_BUFFER, 0);
  s.owner = nullptr;
  v->source = -1;
}

// Goes by sources, so looping voices waiting without one keep their playing flag.
void SoundMixer::Reap() {
  for (Source& s : sources_) {
    if (!s.owner) continue;
    ALint state = AL_PLAYING;
    alGetSourcei(s.id, AL_SOURCE_STATE, &state);
    if (state != AL_STOPPED) continue;
    SoundVoice* v = s.owner;
    Detach(v);
    v->playing = false;
  }
}

// Only sources of the voice's own channel kind count. The comparison is strict: with a margin of
// 0.8 and a voice at 0.5, the weakest owner must be below 0.4, and with a margin of 1 an equally
// loud owner keeps its source.
bool SoundMixer::GiveSource(SoundVoice* v, float margin) {
  const bool stereo = v->samples->stereo;
  int weakest = -1;
  float weakestLevel = 0.0f;
  for (size_t i = 0; i < sources_.size(); ++i) {
    const Source& s = sources_[i];
    if (s.stereo != stereo) continue;
    if (!s.owner) {
      Attach(v, static_cast<int>(i));
      return true;
    }
    const float level = Audibility(*s.owner);
    if (weakest < 0 || level < weakestLevel) {
      weakest = static_cast<int>(i);
      weakestLevel = level;
    }
  }
  if (weakest < 0 || !(weakestLevel < margin * Audibility(*v))) return false;
  SoundVoice* loser = sources_[weakest].owner;
  Detach(loser);
  // A looping buffer goes on in name and comes back when it can; a one-shot
  // that yields is over.
  if (!loser->looping) {
    loser->playing = false;
    loser->resumeOffset = 0;
  }
  Attach(v, weakest);
  return true;
}

// A voice that is still sounding only has its loop flag changed and plays on from where it is.
void SoundMixer::Play(SoundVoice* v, bool looping) {
  MakeCurrent();
  v->looping = looping;
  if (v->source >= 0) {
    const ALuint id = sources_[v->source].id;
    ALint state = AL_STOPPED;
    alGetSourcei(id, AL_SOURCE_STATE, &state);
    alSourcei(id, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    if (state == AL_PLAYING) return;
    Detach(v);  // ran out: starts again from the beginning
  } else if (v->playing && looping) {
    return;  // waiting for a source in name; the next commit decides
  }
  v->playing = true;
  // Frees the sources of finished one-shots first, so that no sounding voice is pushed out
  // needlessly.
  Reap();
  if (!GiveSource(v, 1.0f) && !looping) {
    v->playing = false;  // too quiet to be heard over every other sound
    v->resumeOffset = 0;
  }
}

// The offset survives in resumeOffset, so a later Play goes on from here.
void SoundMixer::Stop(SoundVoice* v) {
  MakeCurrent();
  if (v->source >= 0) Detach(v);
  v->playing = false;
}

bool SoundMixer::IsPlaying(SoundVoice* v) {
  if (v->source >= 0) {
    MakeCurrent();
    ALint state = AL_PLAYING;
    alGetSourcei(sources_[v->source].id, AL_SOURCE_STATE, &state);
    // Does for one voice what Reap does for all, so a finished one-shot is noticed without waiting
    // for a commit.
    if (state == AL_STOPPED) {
      Detach(v);
      v->playing = false;
    }
  }
  return v->playing;
}

size_t SoundMixer::PlayPosition(SoundVoice* v) {
  const size_t frame = v->samples->frameBytes;
  if (v->source < 0) return static_cast<size_t>(std::max(v->resumeOffset, 0)) * frame;
  MakeCurrent();
  ALint offset = 0;
  alGetSourcei(sources_[v->source].id, AL_SAMPLE_OFFSET, &offset);
  return static_cast<size_t>(std::max(offset, 0)) * frame;
}

// Rounds down to a whole frame: with 4-byte frames, byte 4003 becomes frame 1000.
void SoundMixer::SetPlayPosition(SoundVoice* v, size_t byte) {
  const ALint offset = static_cast<ALint>(byte / v->samples->frameBytes);
  v->resumeOffset = offset;
  if (v->source < 0) return;
  MakeCurrent();
  alSourcei(sources_[v->source].id, AL_SAMPLE_OFFSET, offset);
}

// Negates z as SetVector does, so listener and sources share one handedness. Muting uses the
// listener's gain, which leaves the gain of each source untouched.
void SoundMixer::ApplyListener() {
  MakeCurrent();
  const ListenerState& l = listener_;
  alListener3f(AL_POSITION, l.position.x, l.position.y, -l.position.z);
  alListener3f(AL_VELOCITY, l.velocity.x, l.velocity.y, -l.velocity.z);
  const ALfloat orientation[6] = {l.front.x, l.front.y, -l.front.z, l.top.x, l.top.y, -l.top.z};
  alListenerfv(AL_ORIENTATION, orientation);
  alDopplerFactor(l.doppler);
  alListenerf(AL_GAIN, muted_ ? 0.0f : 1.0f);
}

// Listener first, then voices, then sources: Audibility reads the positions in effect, so sharing
// out earlier would rank by the old ones.
void SoundMixer::Commit() {
  MakeCurrent();
  if (listenerPendingPosition_) listener_.position = listenerPending_.position;
  if (listenerPendingVelocity_) listener_.velocity = listenerPending_.velocity;
  if (listenerPendingOrientation_) {
    listener_.front = listenerPending_.front;
    listener_.top = listenerPending_.top;
  }
  if (listenerPendingDoppler_) listener_.doppler = listenerPending_.doppler;
  listenerPendingPosition_ = listenerPendingVelocity_ = listenerPendingOrientation_ =
      listenerPendingDoppler_ = false;
  ApplyListener();

  for (auto& p : voices_) {
    SoundVoice* v = p.get();
    if (!v->pendingPosition && !v->pendingVelocity && !v->pendingOther) continue;
    if (v->pendingOther) {
      v->params.minDistance = v->pending.minDistance;
      v->params.maxDistance = v->pending.maxDistance;
      v->params.mode = v->pending.mode;
    }
    if (v->pendingPosition) v->params.position = v->pending.position;
    if (v->pendingVelocity) v->params.velocity = v->pending.velocity;
    v->pendingPosition = v->pendingVelocity = v->pendingOther = false;
    Apply(v);
  }

  // Share the sources out again: looping buffers without one, loudest first,
  // take free or clearly quieter ones.
  Reap();
  // One-shots never wait here, as Play ends those that get no source.
  std::vector<SoundVoice*> waiting;
  for (auto& p : voices_)
    if (p->playing && p->looping && p->source < 0) waiting.push_back(p.get());
  std::sort(waiting.begin(), waiting.end(), [this](const SoundVoice* a, const SoundVoice* b) {
    return Audibility(*a) > Audibility(*b);
  });
  // Because the loudest go first, a later voice cannot push out one just attached. A looping voice
  // that loses its source here waits for the next commit.
  for (SoundVoice* v : waiting) GiveSource(v, kTakeBackMargin);
}

}  // namespace plat
