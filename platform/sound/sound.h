#pragma once
// Sound output: a sound device with static buffers that play once or looping,
// positioned in 3D, and one listener. Coordinates, distances, volumes and the
// deferred/immediate split are those of the classic 3D sound interface the
// program is written against: the space is left-handed (x right, y up, z
// forward), volume is in hundredths of a decibel (0 full, -10000 silent),
// a buffer is heard at full level up to its minimum distance and falls off
// as minimum / distance beyond it, no further past its maximum distance.
//
// A device has a limited number of voices (mixer sources). Buffers that play
// beyond that number stay playing in name: the quietest or farthest ones
// yield their voice to louder ones, looping buffers take a voice back when
// one comes free. Playing never fails for want of a voice.
//
// One thread uses a device and everything made from it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace plat {

using SoundResult = int32_t;
constexpr SoundResult kSoundOk = 0;
constexpr SoundResult DSERR_INVALIDPARAM = static_cast<SoundResult>(0x80070057);
constexpr SoundResult DSERR_GENERIC = static_cast<SoundResult>(0x80004005);
constexpr SoundResult DSERR_BADFORMAT = static_cast<SoundResult>(0x88780000 + 100);
constexpr SoundResult DSERR_OUTOFMEMORY = static_cast<SoundResult>(0x8007000E);
constexpr SoundResult DSERR_NODRIVER = static_cast<SoundResult>(0x88780000 + 120);

constexpr uint16_t WAVE_FORMAT_PCM = 1;
// The format record of a wave: the first 14 (16 for PCM) bytes of a "fmt " chunk.
struct WaveFormat {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
};

// When a 3D change takes effect: at once, or at the listener's next commit.
constexpr uint32_t DS3D_IMMEDIATE = 0;
constexpr uint32_t DS3D_DEFERRED = 1;

constexpr uint32_t DS3DMODE_NORMAL = 0;
constexpr uint32_t DS3DMODE_HEADRELATIVE = 1;
constexpr uint32_t DS3DMODE_DISABLE = 2;

constexpr int32_t DSBVOLUME_MAX = 0;
constexpr int32_t DSBVOLUME_MIN = -10000;

struct SoundVector {
  float x = 0, y = 0, z = 0;
};

// The 3D parameters of a buffer.
struct Sound3DParameters {
  SoundVector position;
  SoundVector velocity;
  float minDistance = 1.0f;
  float maxDistance = 1e9f;
  uint32_t mode = DS3DMODE_NORMAL;
};

class SoundMixer;
struct SoundVoice;

// A static sound buffer: its samples are given whole when it is made.
// Duplicates share the samples and play on their own.
class SoundBuffer {
 public:
  ~SoundBuffer();
  SoundBuffer(const SoundBuffer&) = delete;
  SoundBuffer& operator=(const SoundBuffer&) = delete;

  // Plays from where the buffer stands: the start, or where Stop left it. A
  // buffer that is already playing keeps playing and only takes the new
  // looping choice.
  SoundResult Play(bool looping);
  // Stops and keeps the position, as a pause does.
  SoundResult Stop();
  bool IsPlaying() const;
  SoundResult SetVolume(int32_t hundredthsOfDecibel);
  int32_t Volume() const;

  SoundResult GetAllParameters(Sound3DParameters* out) const;
  SoundResult SetAllParameters(const Sound3DParameters& p, uint32_t apply);
  SoundResult SetPosition(float x, float y, float z, uint32_t apply);
  SoundResult SetVelocity(float x, float y, float z, uint32_t apply);

  // Overwrites bytes of the buffer's samples from offset (whole sample
  // frames, within the buffer), also while it plays: what the mixer has not
  // played yet is heard with the new samples. Duplicates share the change.
  SoundResult Write(size_t offset, const uint8_t* data, size_t bytes);
  // The play position in bytes from the buffer's start.
  SoundResult GetCurrentPosition(uint32_t* play) const;
  // Moves the play position (bytes, within the buffer).
  SoundResult SetCurrentPosition(uint32_t play);
  // The buffer's size in bytes.
  size_t Size() const;

  // A new buffer over the same samples, with this one's volume and 3D
  // parameters, stopped at the start. Null when out of memory.
  std::unique_ptr<SoundBuffer> Duplicate() const;

  // Whether the mixer gives this buffer a voice now (tests, tools).
  bool HasVoice() const;

 private:
  friend class SoundDevice;
  friend class SoundMixer;
  explicit SoundBuffer(std::shared_ptr<SoundMixer> mixer, SoundVoice* voice);
  std::shared_ptr<SoundMixer> mixer_;
  SoundVoice* voice_;
};

// The one listener of a device.
class SoundListener {
 public:
  SoundResult SetPosition(float x, float y, float z, uint32_t apply);
  SoundResult SetVelocity(float x, float y, float z, uint32_t apply);
  SoundResult SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY,
                             float topZ, uint32_t apply);
  SoundResult SetDopplerFactor(float factor, uint32_t apply);
  // What is in effect (deferred changes show after the commit).
  SoundResult GetPosition(SoundVector* out) const;
  SoundResult GetVelocity(SoundVector* out) const;
  // Applies every deferred listener and buffer change at once, then shares
  // the voices out again by loudness.
  SoundResult CommitDeferredSettings();

 private:
  friend class SoundDevice;
  explicit SoundListener(SoundMixer* mixer) : mixer_(mixer) {}
  SoundMixer* mixer_;
};

// Where a sound device sends its mix.
enum class SoundOutput {
  kSystem,    // the system's default sound device
  kLoopback,  // nowhere until asked: SoundDevice::Render hands the mix over (tests, tools)
};

struct SoundDeviceOptions {
  SoundOutput output = SoundOutput::kSystem;
  uint32_t sampleRate = 44100;
  // Voices to ask for: mono voices for 3D buffers, stereo ones for plain
  // stereo buffers. The device may grant fewer.
  int monoVoices = 64;
  int stereoVoices = 2;
  // Sources kept back for streams (SoundDevice::CreateStream).
  int streams = 0;
  // The library's output limiter, which costs a log and an exp per output
  // sample. A device whose sounds can never sum past full scale (one stream
  // at unit gain or less) plays the same without it.
  bool outputLimiter = true;
};

class SoundStreamSource;

// A stream: PCM is queued in small buffers that play one after another, and
// what has been played is counted in bytes. Unlike the device's other
// objects a stream may be used from any thread, one call at a time (it has a
// lock of its own); it must go before its device.
class SoundStream {
 public:
  ~SoundStream();
  SoundStream(const SoundStream&) = delete;
  SoundStream& operator=(const SoundStream&) = delete;

  // Queues a copy of bytes (whole sample frames). DSERR_OUTOFMEMORY when
  // the queue already holds maxBuffers buffers.
  SoundResult Write(const uint8_t* data, size_t bytes);
  // Starts or goes on playing what is queued; a stream that ran dry stops by
  // itself, takes new data as not yet played and needs Play again.
  SoundResult Play();
  // Pauses, keeping what is queued and where it stands: Play goes on from
  // the next sample.
  SoundResult Stop();
  // Stops and drops everything queued; the counters start again at 0.
  SoundResult Reset();
  bool IsPlaying();
  // Bytes played since the last Reset (from the source's byte offset).
  uint64_t BytesPlayed();
  // Bytes written and not yet played.
  uint64_t BytesQueued();
  SoundResult SetVolume(int32_t hundredthsOfDecibel);
  int32_t Volume();

 private:
  friend class SoundDevice;
  explicit SoundStream(std::unique_ptr<SoundStreamSource> source);
  std::unique_ptr<SoundStreamSource> source_;
};

class SoundDevice {
 public:
  // Null when no device could be opened; why then says why.
  static std::unique_ptr<SoundDevice> Open(const SoundDeviceOptions& options, std::string* why);
  ~SoundDevice();
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // A static buffer holding size bytes of PCM data of that format (8-bit
  // unsigned or 16-bit signed, one or two channels). A 3D buffer is mono: a
  // stereo wave is mixed down. Null with a reason for a format the device
  // does not take or when out of memory.
  std::unique_ptr<SoundBuffer> CreateStaticBuffer(const WaveFormat& format, const uint8_t* data,
                                                  size_t size, bool positioned,
                                                  SoundResult* result = nullptr);

  SoundListener& Listener() { return listener_; }

  // All output of the device silent (gain 0) or at its level.
  void SetMuted(bool muted);
  bool Muted() const;

  // A stream of that PCM format (16-bit or 8-bit, one or two channels) that
  // queues at most maxBuffers buffers; channels go straight to the outputs
  // of the same name, and a mono stream reaches both at its own level. Null with a reason when no source is left or for a
  // format the device does not take.
  std::unique_ptr<SoundStream> CreateStream(const WaveFormat& format, int maxBuffers,
                                            SoundResult* result = nullptr);

  // Mixer voices granted, mono and stereo together.
  int VoiceCount() const;

  // Loopback output only: mixes the next frames sample frames into out as
  // interleaved stereo floats (-1..1; undithered, so silence is 0). False for
  // a system device.
  bool Render(float* out, int frames);
  uint32_t SampleRate() const;

 private:
  explicit SoundDevice(std::shared_ptr<SoundMixer> mixer);
  std::shared_ptr<SoundMixer> mixer_;
  SoundListener listener_;
};

}  // namespace plat
