#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/sound/sound.h"
#include "player/audio_stage.h"

class EventBuffer;

// Spectrum-ring entries between the newest one the decoder wrote and the one
// that belongs to the sound playing now; written by the soundcard thread.
extern std::atomic<uint32_t> gSpectrumLatency;

// The last stage: plays the decoder's PCM blocks through a sound stream of
// small queued buffers (at most 32 blocks), started, stopped and pre-filled
// again by fill thresholds; posts the play time for every frame mark and the
// end of the track once what was queued has been heard.
class DirectSoundOutput : public OutputStage {
 public:
  static constexpr uint32_t kRingBlocks = 32;

  explicit DirectSoundOutput(EngineContext* context);
  ~DirectSoundOutput() override;

  void PauseStage() override;
  void ResumeStage() override;
  int32_t FlushBuffer() override;
  int32_t OpenDevice(const OutputFormat& format) override;
  int32_t QueryVolume() override;
  void ApplyVolume(int32_t percent) override;
  void ResetDevice(bool pausing) override;

  // -1 without a stream, else the buffer state after the update.
  int32_t UpdateBufferState();
  void PostPlayTime(int32_t frame);

  // Snapshots for tests and tools.
  // Output stages alive in the process (tests: at most one pipeline).
  static int32_t LiveCount() { return liveCount.load(); }
  bool HasThread() const { return soundcardThread != nullptr; }
  int32_t bufferStateNow();
  uint32_t blockBytesNow();

  // The process's sound device, opened on first use and kept; null with the
  // reason when there is none.
  static std::shared_ptr<plat::SoundDevice> SharedDevice(std::string* why);

 private:
  friend DirectSoundOutput* CreateDirectSoundOutput(EngineContext* context);

// For tests of a sound device that stops taking data: after `skip` more
// successful block writes, the next `count` writes fail (-1: every one until
// called again); FailSoundWrites(-1, 0) fails none (the normal case).
void FailSoundWrites(int32_t skip, int32_t count);
  static void SoundcardThread(void* stage);
  void RunSoundcard();
  // Under bufferLock.
  void ResetBufferLocked();
  int32_t UpdateLocked();
  // One block from the event buffer into the stream. A failed write leaves
  // the block where it was for the next try; after kWriteFailureLimit
  // failures in a row the track fails (writeFailed) instead of retrying for
  // ever.
  int32_t WriteBlock();
  // Waits for room by the fill thresholds, then writes one block; false
  // when the stage is leaving, was paused meanwhile or gave up writing.
  bool WriteWhenRoom();
  // Waits until what is queued has played; false when the stage is leaving
  // or was paused meanwhile.
  bool DrainOut();

  std::mutex bufferLock;  // the stream, cursors and counters; never held while waiting
  std::shared_ptr<plat::SoundDevice> device;
  std::unique_ptr<plat::SoundStream> stream;
  uint32_t sampleRate = 0;
  uint32_t samplesPerFrame = 0;
  uint32_t blockBytes = 0;
  uint32_t bytesPerSampleFrame = 0;
  uint32_t highThreshold = 0, startThreshold = 0;
  uint64_t lastPlayed = 0;  // stream bytes played at the last update
  uint64_t bytesPlayed = 0;
  int32_t lastFrameNumber = -1;
  int32_t bufferState = 0;
  bool deviceOpen = false;
  int32_t writeFailuresInARow = 0;
  bool writeFailed = false;
  bool needsStart = true;
  bool playWanted = false;
  std::atomic<uint32_t> flushCount{0};  // flushes so far (a seek's among them)
  int32_t volumePercent = 100;
  EngineThread* soundcardThread = nullptr;
  static std::atomic<int32_t> liveCount;
};

DirectSoundOutput* CreateDirectSoundOutput(EngineContext* context);

// For tests of a sound device that stops taking data: after `skip` more
// successful block writes, the next `count` writes fail (-1: every one until
// called again); FailSoundWrites(-1, 0) fails none (the normal case).
void FailSoundWrites(int32_t skip, int32_t count);
