// Streams: one mixer source fed by a queue of small buffers. The bytes
// played are counted as the buffers the source has finished plus the
// source's byte offset into the one playing. Counts are in the caller's
// bytes: a mono stream is queued as stereo (the same sample on both
// channels), since the mixer would spread a mono source over the two
// outputs at a lower level.
#include <algorithm>
#include <deque>
#include <mutex>
#include <new>

#include "platform/sound/sound_local.h"

namespace plat {
namespace {

// Makes the stream's context current for this thread for one call and puts
// back what was there: stream calls come from threads that may end soon,
// and a thread must not end with a context current.
class ThreadContext {
 public:
  explicit ThreadContext(ALCcontext* context) : previous_(alcGetThreadContext()) {
    if (previous_ != context) alcSetThreadContext(context);
  }
  ~ThreadContext() {
    if (alcGetThreadContext() != previous_) alcSetThreadContext(previous_);
  }
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;

 private:
  ALCcontext* previous_;
};

}  // namespace

class SoundStreamSource {
 public:
  SoundStreamSource(std::shared_ptr<SoundMixer> mixer, ALuint source, ALenum format,
                    uint32_t rate, size_t maxBuffers, uint32_t upmix, uint32_t sampleBytes)
      : mixer_(std::move(mixer)), source_(source), format_(format), rate_(rate),
        maxBuffers_(maxBuffers), upmix_(upmix), sampleBytes_(sampleBytes) {}

  ~SoundStreamSource() {
    std::lock_guard<std::mutex> hold(lock_);
    ThreadContext current(mixer_->context_);
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    alDeleteSources(1, &source_);
    for (const Queued& q : queued_) alDeleteBuffers(1, &q.id);
    for (ALuint id : spare_) alDeleteBuffers(1, &id);
  }

  // Takes the buffers the source has finished off its queue.
  void Reclaim() {
    ALint done = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &done);
    while (done-- > 0 && !queued_.empty()) {
      ALuint id = 0;
      alSourceUnqueueBuffers(source_, 1, &id);
      finished_ += queued_.front().bytes;
      queued_.pop_front();
      spare_.push_back(id);
    }
  }

  uint64_t Played() {
    Reclaim();
    ALint offset = 0;
    if (!queued_.empty()) alGetSourcei(source_, AL_BYTE_OFFSET, &offset);
    uint64_t inFront = queued_.empty() ? 0 : queued_.front().bytes;
    const uint64_t at = static_cast<uint64_t>(std::max(offset, 0)) / upmix_;
    return finished_ + std::min<uint64_t>(at, inFront);
  }

  ALint State() {
    ALint state = AL_INITIAL;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return state;
  }

  // A source that ran dry (or was stopped) counts every buffer queued to it
  // as finished, played or not: it is taken back to its initial state, with
  // an empty queue, before it gets more.
  void ReadyForMore() {
    if (State() != AL_STOPPED) return;
    Reclaim();
    alSourceRewind(source_);
  }

  // The bytes as the mixer takes them: mono samples doubled into both
  // channels.
  const uint8_t* Prepared(const uint8_t* data, size_t bytes, size_t* out) {
    *out = bytes;
    if (upmix_ == 1) return data;
    wide_.resize(bytes * 2);
    uint8_t* to = wide_.data();
    for (size_t i = 0; i + sampleBytes_ <= bytes; i += sampleBytes_) {
      for (int c = 0; c < 2; ++c)
        for (uint32_t k = 0; k < sampleBytes_; ++k) *to++ = data[i + k];
    }
    *out = static_cast<size_t>(to - wide_.data());
    return wide_.data();
  }

  struct Queued {
    ALuint id;
    size_t bytes;
  };
  std::mutex lock_;
  std::shared_ptr<SoundMixer> mixer_;
  ALuint source_;
  ALenum format_;
  uint32_t rate_;
  size_t maxBuffers_;
  uint32_t upmix_;        // mixer bytes per caller byte: 2 for a mono stream
  uint32_t sampleBytes_;  // one sample of one channel
  std::vector<uint8_t> wide_;
  std::deque<Queued> queued_;
  std::vector<ALuint> spare_;
  uint64_t finished_ = 0;
  uint64_t written_ = 0;
  int32_t volume_ = DSBVOLUME_MAX;
};

SoundStream::SoundStream(std::unique_ptr<SoundStreamSource> source) : source_(std::move(source)) {}

SoundStream::~SoundStream() = default;

SoundResult SoundStream::Write(const uint8_t* data, size_t bytes) {
  SoundStreamSource& s = *source_;
  std::lock_guard<std::mutex> hold(s.lock_);
  if (!data || bytes == 0) return DSERR_INVALIDPARAM;
  ThreadContext current(s.mixer_->context_);
  s.Reclaim();
  if (s.queued_.size() >= s.maxBuffers_) return DSERR_OUTOFMEMORY;
  s.ReadyForMore();
  ALuint id = 0;
  alGetError();
  if (!s.spare_.empty()) {
    id = s.spare_.back();
    s.spare_.pop_back();
  } else {
    alGenBuffers(1, &id);
    if (alGetError() != AL_NO_ERROR) return DSERR_OUTOFMEMORY;
  }
  size_t mixerBytes = 0;
  const uint8_t* samples = s.Prepared(data, bytes, &mixerBytes);
  alBufferData(id, s.format_, samples, static_cast<ALsizei>(mixerBytes),
               static_cast<ALsizei>(s.rate_));
  if (alGetError() != AL_NO_ERROR) {
    s.spare_.push_back(id);
    return DSERR_GENERIC;
  }
  alSourceQueueBuffers(s.source_, 1, &id);
  if (alGetError() != AL_NO_ERROR) {
    s.spare_.push_back(id);
    return DSERR_GENERIC;
  }
  s.queued_.push_back({id, bytes});
  s.written_ += bytes;
  return kSoundOk;
}

SoundResult SoundStream::Play() {
  SoundStreamSource& s = *source_;
  std::lock_guard<std::mutex> hold(s.lock_);
  ThreadContext current(s.mixer_->context_);
  s.Reclaim();
  // Nothing queued: a source started now would stop at once.
  if (!s.queued_.empty() && s.State() != AL_PLAYING) alSourcePlay(s.source_);
  return kSoundOk;
}

SoundResult SoundStream::Stop() {
  SoundStreamSource& s = *source_;
  std::lock_guard<std::mutex> hold(s.lock_);
  ThreadContext current(s.mixer_->context_);
  alSourcePause(s.source_);
  return kSoundOk;
}

SoundResult SoundStream::Reset() {
  SoundStreamSource& s = *source_;
  std::lock_guard<std::mutex> hold(s.lock_);
  ThreadContext current(s.mixer_->context_);
  alSourceStop(s.source_);
  alSourcei(s.source_, AL_BUFFER, 0);  // unqueues everything of a stopped source
  // Back to the initial state: buffers queued to a stopped source would
  // count as played at once.
  alSourceRewind(s.source_);
  for (const auto& q : s.queued_) s.spare_.push_back(q.id);
  s.queued_.clear();
  s.finished_ = s.written_ = 0;
  return kSoundOk;
}

bool SoundStream::IsPlaying() {
  SoundStreamSource& s = *source_;
  std::lock_guard<std::mutex> hold(s.lock_);
  ThreadContext current(s.mixer_->context_);
  return s.State() == AL_PLAYING;
}

uint64_t SoundStream::BytesPlayed() {
  SoundStreamSource& s = *source_;
  std::lock_guard<std::mutex> hold(s.lock_);
  ThreadContext current(s.mixer_->context_);
  return s.Played();
}

uint64_t SoundStream::BytesQueued() {
  SoundStreamSource& s = *source_;
  std::lock_guard<std::mutex> hold(s.lock_);
  ThreadContext current(s.mixer_->context_);
  return s.written_ - s.Played();
}

SoundResult SoundStream::SetVolume(int32_t volume) {
  SoundStreamSource& s = *source_;
  std::lock_guard<std::mutex> hold(s.lock_);
  ThreadContext current(s.mixer_->context_);
  s.volume_ = std::clamp(volume, DSBVOLUME_MIN, DSBVOLUME_MAX);
  alSourcef(s.source_, AL_GAIN, GainOfVolume(s.volume_));
  return kSoundOk;
}

int32_t SoundStream::Volume() {
  std::lock_guard<std::mutex> hold(source_->lock_);
  return source_->volume_;
}

std::unique_ptr<SoundStream> SoundDevice::CreateStream(const WaveFormat& f, int maxBuffers,
                                                       SoundResult* result) {
  SoundResult ignored;
  SoundResult& r = result ? *result : ignored;
  r = DSERR_BADFORMAT;
  if (f.formatTag != WAVE_FORMAT_PCM || (f.channels != 1 && f.channels != 2) ||
      (f.bitsPerSample != 8 && f.bitsPerSample != 16) || f.samplesPerSec < 100 ||
      f.samplesPerSec > 200000 || f.blockAlign != f.channels * f.bitsPerSample / 8)
    return nullptr;
  r = DSERR_INVALIDPARAM;
  if (maxBuffers < 1) return nullptr;
  // Mono goes to the mixer as stereo (see the top of this file).
  const ALenum format = f.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
  const uint32_t upmix = f.channels == 1 ? 2 : 1;
  ThreadContext current(mixer_->context_);
  alGetError();
  ALuint source = 0;
  alGenSources(1, &source);
  if (alGetError() != AL_NO_ERROR) {
    r = DSERR_OUTOFMEMORY;
    return nullptr;
  }
  // Heard as it is: no placing, no distance, channels straight through.
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(source, AL_POSITION, 0, 0, 0);
  alSourcef(source, AL_ROLLOFF_FACTOR, 0);
  alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
  alSourcei(source, AL_LOOPING, AL_FALSE);
  std::unique_ptr<SoundStreamSource> s;
  try {
    s = std::make_unique<SoundStreamSource>(mixer_, source, format, f.samplesPerSec,
                                            static_cast<size_t>(maxBuffers), upmix,
                                            f.bitsPerSample / 8u);
  } catch (const std::bad_alloc&) {
    alDeleteSources(1, &source);
    r = DSERR_OUTOFMEMORY;
    return nullptr;
  }
  r = kSoundOk;
  return std::unique_ptr<SoundStream>(new SoundStream(std::move(s)));
}

}  // namespace plat
