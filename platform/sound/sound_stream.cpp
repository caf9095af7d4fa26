// Streams: one mixer source fed by a queue of small buffers. The bytes
// played are counted as the buffers the source has finished plus the
// source's byte offset into the one playing.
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
                    uint32_t rate, size_t maxBuffers)
      : mixer_(std::move(mixer)), source_(source), format_(format), rate_(rate),
        maxBuffers_(maxBuffers) {}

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
    return finished_ + std::min<uint64_t>(static_cast<uint64_t>(std::max(offset, 0)), inFront);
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
  ALuint id = 0;
  alGetError();
  if (!s.spare_.empty()) {
    id = s.spare_.back();
    s.spare_.pop_back();
  } else {
    alGenBuffers(1, &id);
    if (alGetError() != AL_NO_ERROR) return DSERR_OUTOFMEMORY;
  }
  alBufferData(id, s.format_, data, static_cast<ALsizei>(bytes), static_cast<ALsizei>(s.rate_));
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
  ALint state = 0;
  alGetSourcei(s.source_, AL_SOURCE_STATE, &state);
  if (state != AL_PLAYING) alSourcePlay(s.source_);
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
  for (const auto& q : s.queued_) s.spare_.push_back(q.id);
  s.queued_.clear();
  s.finished_ = s.written_ = 0;
  return kSoundOk;
}

bool SoundStream::IsPlaying() {
  SoundStreamSource& s = *source_;
  std::lock_guard<std::mutex> hold(s.lock_);
  ThreadContext current(s.mixer_->context_);
  ALint state = 0;
  alGetSourcei(s.source_, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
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
  const ALenum format = f.bitsPerSample == 8
                            ? (f.channels == 2 ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8)
                            : (f.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16);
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
                                            static_cast<size_t>(maxBuffers));
  } catch (const std::bad_alloc&) {
    alDeleteSources(1, &source);
    r = DSERR_OUTOFMEMORY;
    return nullptr;
  }
  r = kSoundOk;
  return std::unique_ptr<SoundStream>(new SoundStream(std::move(s)));
}

}  // namespace plat
