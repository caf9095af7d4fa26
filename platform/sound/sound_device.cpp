// The sound device: the system's default output or a loopback one, its
// mixer sources, and static buffers made from PCM data.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/sound/sound_local.h"

namespace plat {
namespace {

constexpr uint32_t kMinRate = 100;
constexpr uint32_t kMaxRate = 200000;

// Attributes for the context; the granted counts are read back afterwards.
std::vector<ALCint> ContextAttributes(const SoundDeviceOptions& o) {
  // Pairs of name and value. Streams are asked for as extra stereo sources, and negative counts
  // are taken as 0.
  std::vector<ALCint> a = {ALC_FREQUENCY, static_cast<ALCint>(o.sampleRate),
                           ALC_MONO_SOURCES, std::max(o.monoVoices, 0),
                           ALC_STEREO_SOURCES, std::max(o.stereoVoices, 0) + std::max(o.streams, 0)};
  if (!o.outputLimiter) a.insert(a.end(), {ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE});
  if (o.output == SoundOutput::kLoopback) {
    // Plain stereo panning, so the mix is the same on every machine.
    a.insert(a.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                       ALC_FLOAT_SOFT, ALC_HRTF_SOFT, ALC_FALSE});
  }
  // The library reads pairs until it meets this zero, so it must come last.
  a.push_back(0);
  return a;
}

// One channel of a two-channel frame at i.
template <typename T>
void MixDown(const T* in, size_t frames, T* out) {
  // Adds in int, where two samples cannot overflow: 30000 and 30000 give 60000, then 30000.
  // Unsigned 8-bit silence stays in place as well, since 128 and 128 give 128.
  for (size_t i = 0; i < frames; ++i) out[i] = static_cast<T>((int{in[2 * i]} + int{in[2 * i + 1]}) / 2);
}

}  // namespace

// Opens the device, makes a context, then builds the mixer that takes both over. A failure before
// that point closes the device here, as nothing else owns it yet.
std::unique_ptr<SoundDevice> SoundDevice::Open(const SoundDeviceOptions& options,
                                               std::string* why) {
  const bool loopback = options.output == SoundOutput::kLoopback;
  ALCdevice* device = loopback ? alcLoopbackOpenDeviceSOFT(nullptr) : alcOpenDevice(nullptr);
  if (!device) {
    if (why) *why = loopback ? "the loopback sound device is not available"
                             : "no sound device could be opened";
    return nullptr;
  }
  if (loopback && !alcIsRenderFormatSupportedSOFT(device, static_cast<ALCsizei>(options.sampleRate),
                                                   ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
    alcCloseDevice(device);
    if (why) *why = "the loopback sound device does not mix stereo floats at that rate";
    return nullptr;
  }
  const std::vector<ALCint> attributes = ContextAttributes(options);
  ALCcontext* context = alcCreateContext(device, attributes.data());
  if (!context) {
    alcCloseDevice(device);
    if (why) *why = "the sound device refused a mixing context";
    return nullptr;
  }
  ALCint mono = 0, stereo = 0;
  alcGetIntegerv(device, ALC_MONO_SOURCES, 1, &mono);
  alcGetIntegerv(device, ALC_STEREO_SOURCES, 1, &stereo);
  // Read before the sources are made, because that needs the new context to be current on this
  // thread.
  ALCcontext* previous = alcGetThreadContext();
  auto mixer = std::make_shared<SoundMixer>(device, context, loopback, options.sampleRate);
  // Takes no more than was asked and no more than was granted: 64 asked with 255 granted gives 64,
  // with 32 granted gives 32. The stereo grant also covers streams, so with 2 stereo voices, 1
  // stream and 3 granted, one source is left over.
  mixer->MakeSources(std::min(mono, std::max(options.monoVoices, 0)),
                     std::min(stereo, std::max(options.stereoVoices, 0)));
  // The opening thread may end before the device does; it must not end with
  // the context current. Users make it current again as they need it.
  alcSetThreadContext(previous);
  return std::unique_ptr<SoundDevice>(new SoundDevice(std::move(mixer)));
}

// The listener takes its pointer from the member, since the parameter has been moved from by then.
// This relies on mixer_ being declared before listener_.
SoundDevice::SoundDevice(std::shared_ptr<SoundMixer> mixer)
    : mixer_(std::move(mixer)), listener_(mixer_.get()) {}

SoundDevice::~SoundDevice() = default;

std::unique_ptr<SoundBuffer> SoundDevice::CreateStaticBuffer(const WaveFormat& f,
                                                             const uint8_t* data, size_t size,
                                                             bool positioned,
                                                             SoundResult* result) {
  SoundResult ignored;
  // Gives every exit a place to write its reason, even when the caller did not ask for one.
  SoundResult& r = result ? *result : ignored;
  r = DSERR_BADFORMAT;
  // The reason is set before each group of checks, so a plain return reports it. Matching
  // blockAlign to channels and sample size (2 * 16 / 8 = 4) also rules out a division by zero
  // below.
  if (f.formatTag != WAVE_FORMAT_PCM || (f.channels != 1 && f.channels != 2) ||
      (f.bitsPerSample != 8 && f.bitsPerSample != 16) || f.samplesPerSec < kMinRate ||
      f.samplesPerSec > kMaxRate || f.blockAlign != f.channels * f.bitsPerSample / 8)
    return nullptr;
  r = DSERR_INVALIDPARAM;
  // A partial frame at the end is dropped: 1003 bytes in 4-byte frames give 250 frames, or 1000
  // bytes.
  const size_t frames = size / f.blockAlign;
  if (!data || frames == 0) return nullptr;

  // The mixer places only one-channel sounds: a positioned stereo wave is
  // mixed down to one channel.
  const bool stereo = f.channels == 2 && !positioned;
  std::vector<uint8_t> mixed;
  const uint8_t* samples = data;
  size_t bytes = frames * f.blockAlign;
  if (f.channels == 2 && positioned) {
    try {
      mixed.resize(frames * f.bitsPerSample / 8);
    } catch (const std::bad_alloc&) {
      r = DSERR_OUTOFMEMORY;
      return nullptr;
    }
    if (f.bitsPerSample == 8) {
      MixDown(data, frames, mixed.data());
    } else {
      // The caller's bytes may not be aligned for 16-bit reads, so they are copied into a vector
      // of samples and the result is copied back as bytes.
      std::vector<int16_t> in(frames * 2), out(frames);
      std::memcpy(in.data(), data, frames * 4);
      MixDown(in.data(), frames, out.data());
      std::memcpy(mixed.data(), out.data(), frames * 2);
    }
    samples = mixed.data();
    bytes = mixed.size();
  }
  const ALenum format = f.bitsPerSample == 8 ? (stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8)
                                             : (stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16);
  // OpenAL calls act on the current context, so this must come before the buffer is made.
  mixer_->MakeCurrent();
  auto block = std::make_shared<SampleBlock>();
  alGetError();
  alGenBuffers(1, &block->id);
  if (alGetError() != AL_NO_ERROR) {
    block->id = 0;
    r = DSERR_OUTOFMEMORY;
    return nullptr;
  }
  block->mixer = mixer_.get();
  block->stereo = stereo;
  block->format = format;
  block->bytes = bytes;
  // Describes the stored samples, not the wave passed in: a 16-bit stereo wave mixed down has
  // frames of 2 bytes, not 4. SoundBuffer's offsets and positions are checked and rounded by this
  // value.
  block->frameBytes = (stereo ? 2u : 1u) * (f.bitsPerSample / 8u);
  alBufferData(block->id, format, samples, static_cast<ALsizei>(bytes),
               static_cast<ALsizei>(f.samplesPerSec));
  // Returning here lets go of the only reference to the block, so it is destroyed before a voice
  // could use it.
  if (alGetError() != AL_NO_ERROR) {
    r = DSERR_OUTOFMEMORY;
    return nullptr;
  }
  SoundVoice* voice = mixer_->NewVoice(std::move(block), positioned);
  r = kSoundOk;
  return std::unique_ptr<SoundBuffer>(new SoundBuffer(mixer_, voice));
}

void SoundDevice::SetMuted(bool muted) {
  // Muting is a flag that takes effect through the listener, so the buffers' own volumes are not
  // touched and need no restoring.
  mixer_->muted_ = muted;
  mixer_->ApplyListener();
}

bool SoundDevice::Muted() const { return mixer_->muted_; }

int SoundDevice::VoiceCount() const {
  return static_cast<int>(mixer_->SourceCount());
}

bool SoundDevice::Render(float* out, int frames) {
  // The caller's array must hold two floats per frame, so 512 frames need room for 1024.
  if (!mixer_->loopback_ || !out || frames <= 0) return false;
  alcRenderSamplesSOFT(mixer_->device_, out, frames);
  return true;
}

uint32_t SoundDevice::SampleRate() const { return mixer_->rate_; }

}  // namespace plat
