// Static buffers and the listener: what is in effect, what waits for the
// listener's commit.
#include "platform/sound/sound_local.h"

namespace plat {

// The shared pointer keeps the mixer alive for as long as a buffer exists, even after its device
// is gone. The voice is a plain pointer that this buffer hands back on destruction.
SoundBuffer::SoundBuffer(std::shared_ptr<SoundMixer> mixer, SoundVoice* voice)
    : mixer_(std::move(mixer)), voice_(voice) {}

SoundBuffer::~SoundBuffer() { mixer_->DeleteVoice(voice_); }

SoundResult SoundBuffer::Play(bool looping) {
  mixer_->Play(voice_, looping);
  return kSoundOk;
}

SoundResult SoundBuffer::Stop() {
  mixer_->Stop(voice_);
  return kSoundOk;
}

bool SoundBuffer::IsPlaying() const { return mixer_->IsPlaying(voice_); }

// A negative source means the voice has no mixer source at the moment; it may still count as
// playing.
bool SoundBuffer::HasVoice() const { return voice_->source >= 0; }

SoundResult SoundBuffer::SetVolume(int32_t volume) {
  if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  voice_->volume = volume;
  mixer_->Apply(voice_);
  return kSoundOk;
}

int32_t SoundBuffer::Volume() const { return voice_->volume; }

SoundResult SoundBuffer::GetAllParameters(Sound3DParameters* out) const {
  if (!out) return DSERR_INVALIDPARAM;
  *out = voice_->params;
  return kSoundOk;
}

SoundResult SoundBuffer::SetAllParameters(const Sound3DParameters& p, uint32_t apply) {
  // Written as !(x > 0) so that NaN is refused along with zero and negative distances. The check
  // comes before any change, so a refused call leaves the buffer as it was.
  if (!voice_->positioned || !(p.minDistance > 0.0f) || !(p.maxDistance > 0.0f) ||
      p.mode > DS3DMODE_DISABLE)
    return DSERR_INVALIDPARAM;
  if (apply == DS3D_DEFERRED) {
    // A deferred set replaces the whole waiting record and marks all its parts. Until the commit,
    // GetAllParameters still returns the old values.
    voice_->pending = p;
    voice_->pendingPosition = voice_->pendingVelocity = voice_->pendingOther = true;
    return kSoundOk;
  }
  voice_->params = p;
  // Drops whatever was waiting, or the next commit would bring older values back over these.
  voice_->pendingPosition = voice_->pendingVelocity = voice_->pendingOther = false;
  mixer_->Apply(voice_);
  return kSoundOk;
}

SoundResult SoundBuffer::SetPosition(float x, float y, float z, uint32_t apply) {
  if (!voice_->positioned) return DSERR_INVALIDPARAM;
  if (apply == DS3D_DEFERRED) {
    // Only this part of the waiting record is written and marked. The other parts count only if
    // their own marks are set.
    voice_->pending.position = {x, y, z};
    voice_->pendingPosition = true;
    return kSoundOk;
  }
  voice_->params.position = {x, y, z};
  // Clears the position's mark alone, so a deferred velocity or distance change still waits for
  // the commit.
  voice_->pendingPosition = false;
  mixer_->Apply(voice_);
  return kSoundOk;
}

SoundResult SoundBuffer::SetVelocity(float x, float y, float z, uint32_t apply) {
  if (!voice_->positioned) return DSERR_INVALIDPARAM;
  if (apply == DS3D_DEFERRED) {
    voice_->pending.velocity = {x, y, z};
    voice_->pendingVelocity = true;
    return kSoundOk;
  }
  voice_->params.velocity = {x, y, z};
  voice_->pendingVelocity = false;
  mixer_->Apply(voice_);
  return kSoundOk;
}

SoundResult SoundBuffer::Write(size_t offset, const uint8_t* data, size_t bytes) {
  const SampleBlock& b = *voice_->samples;
  // The test of offset comes first so that the subtraction cannot wrap, and subtracting avoids an
  // overflowing sum. In a buffer of 1000 bytes, 8 bytes at offset 996 are refused because only 4
  // remain.
  if (!data || bytes == 0 || offset > b.bytes || bytes > b.bytes - offset ||
      offset % b.frameBytes || bytes % b.frameBytes)
    return DSERR_INVALIDPARAM;
  mixer_->MakeCurrent();
  // Clears an error left by an earlier call, so that the check below speaks of this write alone.
  alGetError();
  // Unlike alBufferData, this call may change a buffer that is attached to a source, which is what
  // lets it work during play.
  alBufferSubDataSOFT(b.id, b.format, data, static_cast<ALsizei>(offset),
                      static_cast<ALsizei>(bytes));
  return alGetError() == AL_NO_ERROR ? kSoundOk : DSERR_GENERIC;
}

SoundResult SoundBuffer::GetCurrentPosition(uint32_t* play) const {
  if (!play) return DSERR_INVALIDPARAM;
  *play = static_cast<uint32_t>(mixer_->PlayPosition(voice_));
  return kSoundOk;
}

SoundResult SoundBuffer::SetCurrentPosition(uint32_t play) {
  const SampleBlock& b = *voice_->samples;
  if (play >= b.bytes) return DSERR_INVALIDPARAM;
  // Rounds down to a whole frame: with 4-byte frames, 1003 becomes 1000. A position equal to the
  // size has already been refused.
  mixer_->SetPlayPosition(voice_, play - play % b.frameBytes);
  return kSoundOk;
}

size_t SoundBuffer::Size() const { return voice_->samples->bytes; }

std::unique_ptr<SoundBuffer> SoundBuffer::Duplicate() const {
  // The new voice refers to the same sample block. Only the volume and the parameters in effect
  // are copied below; changes deferred on this buffer stay with it alone.
  SoundVoice* copy = mixer_->NewVoice(voice_->samples, voice_->positioned);
  copy->volume = voice_->volume;
  copy->params = voice_->params;
  return std::unique_ptr<SoundBuffer>(new SoundBuffer(mixer_, copy));
}

// The listener's setters write the waiting value in either case. An immediate call also puts it in
// effect and takes the mark off again, so that a later commit has nothing left to do for it.
SoundResult SoundListener::SetPosition(float x, float y, float z, uint32_t apply) {
  SoundMixer& m = *mixer_;
  m.listenerPending_.position = {x, y, z};
  m.listenerPendingPosition_ = true;
  if (apply != DS3D_DEFERRED) {
    m.listener_.position = {x, y, z};
    m.listenerPendingPosition_ = false;
    m.ApplyListener();
  }
  return kSoundOk;
}

SoundResult SoundListener::SetVelocity(float x, float y, float z, uint32_t apply) {
  SoundMixer& m = *mixer_;
  m.listenerPending_.velocity = {x, y, z};
  m.listenerPendingVelocity_ = true;
  if (apply != DS3D_DEFERRED) {
    m.listener_.velocity = {x, y, z};
    m.listenerPendingVelocity_ = false;
    m.ApplyListener();
  }
  return kSoundOk;
}

SoundResult SoundListener::SetOrientation(float fx, float fy, float fz, float tx, float ty,
                                          float tz, uint32_t apply) {
  SoundMixer& m = *mixer_;
  m.listenerPending_.front = {fx, fy, fz};
  m.listenerPending_.top = {tx, ty, tz};
  // Front and top share one mark, so a commit cannot take one without the other.
  m.listenerPendingOrientation_ = true;
  if (apply != DS3D_DEFERRED) {
    m.listener_.front = {fx, fy, fz};
    m.listener_.top = {tx, ty, tz};
    m.listenerPendingOrientation_ = false;
    m.ApplyListener();
  }
  return kSoundOk;
}

SoundResult SoundListener::SetDopplerFactor(float factor, uint32_t apply) {
  // Both ends of 0 to 10 are allowed, and the negated form refuses NaN too.
  if (!(factor >= 0.0f && factor <= 10.0f)) return DSERR_INVALIDPARAM;
  SoundMixer& m = *mixer_;
  m.listenerPending_.doppler = factor;
  m.listenerPendingDoppler_ = true;
  if (apply != DS3D_DEFERRED) {
    m.listener_.doppler = factor;
    m.listenerPendingDoppler_ = false;
    m.ApplyListener();
  }
  return kSoundOk;
}

SoundResult SoundListener::GetPosition(SoundVector* out) const {
  if (!out) return DSERR_INVALIDPARAM;
  *out = mixer_->listener_.position;
  return kSoundOk;
}

SoundResult SoundListener::GetVelocity(SoundVector* out) const {
  if (!out) return DSERR_INVALIDPARAM;
  *out = mixer_->listener_.velocity;
  return kSoundOk;
}

SoundResult SoundListener::CommitDeferredSettings() {
  // The mixer does the work because the waiting state of the listener lives there, and its voices
  // carry the waiting state of the buffers.
  mixer_->Commit();
  return kSoundOk;
}

}  // namespace plat
