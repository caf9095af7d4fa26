#pragma once
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/engine_context.h"
#include "player/engine_sync.h"
#include "player/pull_buffer.h"

class EngineThread;
class InputStage;
class DecoderStage;
class OutputStage;

// What every pipeline stage shares: a thread of its own that waits on the wake
// and pause semaphores, the buffer it writes (owned) and the one it reads.
// A stage's thread is ended by setting `exiting` and releasing both
// semaphores; every wait of a stage thread is on one of them (or, for
// standard input, on a read that destruction interrupts).
class AudioStage {
 public:
  explicit AudioStage(EngineContext* context);
  virtual ~AudioStage();
  AudioStage(const AudioStage&) = delete;
  AudioStage& operator=(const AudioStage&) = delete;

  virtual void PauseStage();
  virtual void ResumeStage();
  virtual void SignalWake();
  virtual int32_t FlushBuffer();
  virtual void SetProperties(PropertyAccess* access);
  virtual void SetInputBuffer(PullBuffer* buffer);
  // Posts the message as kPlayerErrorText, then kPlayerTrackFailed.
  virtual void PostErrorText(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual void PostStatusText(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual void PrintDebugState();
  // Waits for one wake; answers whether the stage is being destroyed.
  virtual bool WaitForWake();

  bool isPaused() const { return paused; }
  bool isExiting() const { return exiting; }
  PullBuffer* GetOutputBuffer() { return outputBuffer; }

 protected:
  // Sets the flags and releases both semaphores, so that a waiting thread
  // runs on and sees `exiting`.
  void RequestExit();
  // RequestExit, then waits for the thread to end and deletes it.
  void EndThread(EngineThread*& thread);
  void Post(PlayerEvent* event);
  void PostText(int32_t type, const char* format, va_list args);
  EngineLog* log() const { return context ? context->log : nullptr; }

  std::unique_ptr<EngineSemaphore> wakeSemaphore;
  std::unique_ptr<EngineSemaphore> pauseSemaphore;
  EngineMutex stageLock;
  EventTarget* eventTarget = nullptr;
  PullBuffer* outputBuffer = nullptr;  // owned
  PullBuffer* inputBuffer = nullptr;
  PropertyAccess* properties = nullptr;
  std::atomic<bool> paused{false};
  std::atomic<bool> exiting{false};
  EngineContext* context;
  const bool debugFlag = true;
};

// The input role: reads a stream into its PullBuffer.
class InputStage : public AudioStage {
 public:
  using AudioStage::AudioStage;
  ~InputStage() override = default;

  virtual int32_t SetUrl(const char* text);
  virtual int32_t CloseFile();
  virtual int32_t OpenFile() = 0;
  virtual const char* GetUrl() = 0;
  // Creates the buffer, opens the stream, starts the reader; the buffer goes out.
  virtual int32_t StartReading(PullBuffer** buffer) = 0;
  virtual int32_t SeekTo(int64_t* position, int64_t offset, int origin);
  virtual bool AcceptsUrl(const char* url, bool* flag);
  virtual int32_t GetStreamLength(int32_t* length);
  virtual bool IsNetworkStream() { return false; }
  virtual bool MayDiscard() { return false; }
  // True when playback has to be flushed on resuming.
  virtual bool PauseStream(bool pausing);

 protected:
  std::string url;
  bool hasUrl = false;
};

// The decoder role: turns the input PullBuffer into PCM in an EventBuffer.
class DecoderStage : public AudioStage {
 public:
  using AudioStage::AudioStage;
  ~DecoderStage() override = default;

  // Creates the EventBuffer (handed out) and starts the decoder thread.
  virtual int32_t Attach(PullBuffer* input, PullBuffer** output) = 0;
  virtual int32_t SeekToFrame(int32_t frame) = 0;
  virtual int32_t SetupDecoder() = 0;
  virtual void SetInputStage(InputStage* stage);
  virtual void SetOutputStage(OutputStage* stage);
  virtual int32_t SetEqualizerEnabled(bool enabled) = 0;
  virtual int32_t SetEqualizerGains(const float* gains) = 0;
  virtual int32_t ListExtensions(std::vector<std::string>* extensions) = 0;
  virtual int32_t GetTrackSeconds(const char* url, float* seconds) = 0;
  virtual bool CanDecode(const char* url) = 0;
  virtual int32_t ExtractMediaInfo(const char* url, MetaData* metadata) = 0;

 protected:
  InputStage* baseInputStage = nullptr;
  OutputStage* baseOutputStage = nullptr;
};

// The output role; owns the pipeline's decoder and input stages.
class OutputStage : public AudioStage {
 public:
  explicit OutputStage(EngineContext* context);
  // A derived stage ends its own thread first; then the decoder and the
  // input stage go, the decoder first (it is the input buffer's only reader).
  ~OutputStage() override;

  void PauseStage() override;
  void ResumeStage() override;
  virtual int32_t OpenDevice(const OutputFormat& format) = 0;
  virtual int32_t QueryVolume() = 0;
  virtual void ApplyVolume(int32_t volume) = 0;
  virtual void ResetDevice(bool pausing) = 0;
  virtual int32_t SeekToFrame(int32_t frame);
  virtual void SetDecoderStage(DecoderStage* stage);
  virtual void SetInputStage(InputStage* stage);
  virtual int32_t OpenUrl(const char* url);
  virtual int32_t Query(int32_t) { return 0; }
  // Sleeps 1 ms; answers whether the thread should stop writing.
  virtual bool PollWait();
  // Sleeps for the pre-buffer time; returns early when the stage is destroyed.
  virtual void Idle();
  // Posts the buffer fill levels at most once per calendar second.
  virtual void ReportBufferLevels();

  // Pre-buffer times are held to this many milliseconds.
  static constexpr int32_t kMaxPreBufferMs = 5000;

 protected:
  InputStage* inputStage = nullptr;      // owned
  DecoderStage* decoderStage = nullptr;  // owned
  int32_t preBufferMs = 0;
  int64_t lastReportTime = -1;
  PullBuffer* inputPullBuffer = nullptr;
};
