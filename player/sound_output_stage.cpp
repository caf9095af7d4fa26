/*
 * Moves decoded PCM blocks from the event buffer into a sound stream on a thread of its own, and
 * reports play time, track end and errors. RunSoundcard takes marks to open the device and to
 * follow the track; WriteWhenRoom waits for space and WriteBlock copies one block. UpdateLocked
 * starts the stream once enough is queued and tracks how full it is. Pause, resume, flush and
 * volume calls reach the same stream and counters, so bufferLock guards these, and it is released
 * before any wait.
 */
#include "player/sound_output_stage.h"

#include <chrono>
#include <cmath>
#include <new>
#include <thread>

#include "player/engine_errors.h"
#include "player/engine_log.h"
#include "player/engine_thread.h"
#include "player/player_prefs.h"

std::atomic<uint32_t> gSpectrumLatency{0};

namespace {

constexpr int kFullSleepMs = 50;
constexpr int kDrainPollMs = 5;
constexpr uint32_t kSpectrumSamples = 576;
// Failed writes in a row (one period apart) before the track fails: a second.
constexpr int32_t kWriteFailureLimit = 20;

// Guards the two counters below, which a test may set while the soundcard thread is writing.
std::mutex failLock;
int32_t writesBeforeFailure = -1;
int32_t failuresToInject = 0;

// True when the test seam says this write fails.
bool InjectedWriteFailure() {
  // After FailSoundWrites(2, 1) the first two calls count the skip down to 0 and return false, the
  // third returns true and uses up the one failure, and later calls return false. A count of -1 is
  // never decremented, so the failures go on.
  std::lock_guard<std::mutex> hold(failLock);
  if (failuresToInject == 0 || writesBeforeFailure < 0) return false;
  if (writesBeforeFailure > 0) {
    --writesBeforeFailure;
    return false;
  }
  if (failuresToInject > 0) --failuresToInject;
  return true;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

void FailSoundWrites(int32_t skip, int32_t count) {
  std::lock_guard<std::mutex> hold(failLock);
  writesBeforeFailure = skip;
  failuresToInject = count;
}

std::shared_ptr<plat::SoundDevice> DirectSoundOutput::SharedDevice(std::string* why) {
  // The static pointer keeps the device open between tracks, after each stage has dropped its own
  // reference. A failed open leaves it null, so the next call tries again.
  static std::mutex lock;
  static std::shared_ptr<plat::SoundDevice> shared;
  std::lock_guard<std::mutex> hold(lock);
  if (!shared) {
    plat::SoundDeviceOptions options;
    options.monoVoices = 0;
    options.stereoVoices = 0;
    options.streams = 1;
    // The music is one stream at unit gain or less: it cannot clip, and the
    // limiter would be most of the mixer's work.
    options.outputLimiter = false;
    shared = plat::SoundDevice::Open(options, why);
  }
  return shared;
}

std::atomic<int32_t> DirectSoundOutput::liveCount{0};

DirectSoundOutput::DirectSoundOutput(EngineContext* engineContext) : OutputStage(engineContext) {
  ++liveCount;
}

// The thread starts only after construction is complete, since it uses the stage at once. If it
// cannot start, the stage is still returned and HasThread() is false; null means that the stage
// itself could not be allocated.
DirectSoundOutput* CreateDirectSoundOutput(EngineContext* context) {
  auto* stage = new (std::nothrow) DirectSoundOutput(context);
  if (!stage) return nullptr;
  stage->soundcardThread = CreateEngineThread();
  if (!stage->soundcardThread ||
      !stage->soundcardThread->Start(&DirectSoundOutput::SoundcardThread, stage)) {
    delete stage->soundcardThread;
    stage->soundcardThread = nullptr;
  }
  return stage;
}

DirectSoundOutput::~DirectSoundOutput() {
  // The thread is ended before the stream is released, and before bufferLock is taken: the thread
  // needs that lock itself to get out of its loops.
  EndThread(soundcardThread);
  std::lock_guard<std::mutex> hold(bufferLock);
  stream.reset();
  device.reset();
  --liveCount;
}

void DirectSoundOutput::PauseStage() {
  // The stream holds still with what it has queued, so that the resume goes
  // on from the very sample where the pause came; only a seek or a flush
  // drops what is queued.
  {
    std::lock_guard<std::mutex> hold(bufferLock);
    if (stream) stream->Stop();
    // Cleared under the same lock as the Stop, so that UpdateLocked and DrainOut on the soundcard
    // thread do not start the stream again during the pause.
    playWanted = false;
  }
  AudioStage::PauseStage();
  if (inputStage) inputStage->PauseStream(true);
}

void DirectSoundOutput::ResumeStage() {
  {
    std::lock_guard<std::mutex> hold(bufferLock);
    playWanted = true;
    // While needsStart is set the pre-fill is not back yet, and the start is left to UpdateLocked
    // or DrainOut.
    if (stream && !needsStart) stream->Play();
  }
  OutputStage::ResumeStage();
}

int32_t DirectSoundOutput::FlushBuffer() {
  std::lock_guard<std::mutex> hold(bufferLock);
  // Counted before the reset and under the lock. DrainOut may find the queue empty because of this
  // flush; the changed count then tells RunSoundcard that the track was not heard to its end.
  ++flushCount;
  ResetBufferLocked();
  return kError_Success;
}

void DirectSoundOutput::ResetDevice(bool pausing) {
  if (!pausing) return;
  std::lock_guard<std::mutex> hold(bufferLock);
  ResetBufferLocked();
}

// Goes back to the pre-fill state. lastPlayed is cleared together with the stream because
// UpdateLocked adds the unsigned difference from it. bytesPlayed stays, and PostPlayTime sets it
// anew when the frame numbers jump.
void DirectSoundOutput::ResetBufferLocked() {
  bufferState = 0;
  lastPlayed = 0;
  if (stream) stream->Reset();
  needsStart = true;
}

// Returns 0 on success and 1 on refusal or failure. Only 16-bit mono or stereo is accepted; stereo
// gives a blockAlign of 16 / 8 * 2 = 4 bytes. The stream is made before bufferLock is taken, so
// other callers are not held up by it.
int32_t DirectSoundOutput::OpenDevice(const OutputFormat& format) {
  if (format.bitsPerSample != 16 || format.channels < 1 || format.channels > 2 ||
      format.blockBytes <= 0 || format.sampleRate <= 0)
    return 1;
  std::string why;
  auto shared = SharedDevice(&why);
  if (!shared) {
    if (log()) log()->LogCategory(EngineLog::kOutput, "Cannot open the sound device: %s\n", why.c_str());
    return 1;
  }
  plat::WaveFormat wave;
  wave.formatTag = plat::WAVE_FORMAT_PCM;
  wave.channels = static_cast<uint16_t>(format.channels);
  wave.samplesPerSec = static_cast<uint32_t>(format.sampleRate);
  wave.bitsPerSample = static_cast<uint16_t>(format.bitsPerSample);
  wave.blockAlign = static_cast<uint16_t>(format.bitsPerSample / 8 * format.channels);
  wave.avgBytesPerSec = wave.blockAlign * wave.samplesPerSec;
  plat::SoundResult result = plat::kSoundOk;
  auto made = shared->CreateStream(wave, kRingBlocks, &result);
  if (!made) return 1;
  std::lock_guard<std::mutex> hold(bufferLock);
  device = std::move(shared);
  stream = std::move(made);
  samplesPerFrame = static_cast<uint32_t>(format.samplesPerFrame);
  sampleRate = static_cast<uint32_t>(format.sampleRate);
  blockBytes = static_cast<uint32_t>(format.blockBytes);
  bytesPerSampleFrame = wave.blockAlign;
  // With blocks of 4608 bytes the stream counts as full from 31 blocks (142848 bytes), and playing
  // starts above 3 blocks (13824 bytes), so with the fourth.
  highThreshold = (kRingBlocks - 1) * blockBytes;
  startThreshold = 3 * blockBytes;
  // A volume set before the stream existed takes effect here. The scale is hundredths of a
  // decibel: 50 percent gives 2000 * log10(0.5), about -602. Zero is handled apart because its
  // logarithm is not finite.
  stream->SetVolume(volumePercent >= 100 ? plat::DSBVOLUME_MAX
                    : volumePercent <= 0 ? plat::DSBVOLUME_MIN
                                         : static_cast<int32_t>(2000.0 * std::log10(volumePercent / 100.0)));
  deviceOpen = true;
  ResetBufferLocked();
  return 0;
}

int32_t DirectSoundOutput::QueryVolume() {
  std::lock_guard<std::mutex> hold(bufferLock);
  return volumePercent;
}

void DirectSoundOutput::ApplyVolume(int32_t percent) {
  std::lock_guard<std::mutex> hold(bufferLock);
  // The clamped value is kept even without a stream, for OpenDevice to apply later.
  volumePercent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  if (stream)
    stream->SetVolume(volumePercent >= 100 ? plat::DSBVOLUME_MAX
                      : volumePercent <= 0 ? plat::DSBVOLUME_MIN
                                           : static_cast<int32_t>(2000.0 * std::log10(volumePercent / 100.0)));
}

int32_t DirectSoundOutput::UpdateBufferState() {
  std::lock_guard<std::mutex> hold(bufferLock);
  return UpdateLocked();
}

// States: -1 no stream, 0 pre-filling, 1 playing with room, 2 full. With 4608-byte blocks, three
// queued blocks leave state 0, the fourth leads to 1, and 31 or more give 2, at which
// WriteWhenRoom waits.
int32_t DirectSoundOutput::UpdateLocked() {
  if (!stream) return -1;
  uint64_t played = stream->BytesPlayed();
  uint64_t queued = stream->BytesQueued();
  // Only the growth since the last update is added, so the total survives a stream reset.
  bytesPlayed += played - lastPlayed;
  lastPlayed = played;
  switch (bufferState) {
    case 0:
      if (queued > startThreshold) {
        if (playWanted && needsStart) stream->Play();
        // Cleared even when playing is not wanted just now: the pre-fill is complete, and
        // ResumeStage may then start the stream directly.
        needsStart = false;
        bufferState = queued < highThreshold ? 1 : 2;
      }
      break;
    default:
      // playWanted is part of the test because a paused stream is not playing either, and that is
      // no underrun.
      if (queued == 0 && playWanted && !stream->IsPlaying()) {
        // Ran dry (the input or the decoder fell behind): the stream stopped
        // by itself; it starts again once the pre-fill is back.
        bufferState = 0;
        needsStart = true;
      } else {
        bufferState = queued < highThreshold ? 1 : 2;
      }
      break;
  }
  return bufferState;
}

// A failed attempt below the limit also returns kError_Success: the block is still in the buffer
// and the caller's loop comes back to it. Only the failure that reaches the limit sets writeFailed
// and returns kError_OutputUnsuccessful.
int32_t DirectSoundOutput::WriteBlock() {
  uint8_t* block = nullptr;
  int32_t rc = inputBuffer->ReserveRead(&block, blockBytes);
  if (rc != kError_Success) return rc;
  // Starts as an error so that an injected failure and a missing stream take the same path as a
  // refused write.
  plat::SoundResult written = plat::DSERR_GENERIC;
  if (!InjectedWriteFailure()) {
    std::lock_guard<std::mutex> hold(bufferLock);
    if (stream) written = stream->Write(block, blockBytes);
  }
  if (written != plat::kSoundOk) {
    // The block stays for the next try; the reservation is given back.
    inputBuffer->FinishRead(0);
    if (log()) log()->LogCategory(EngineLog::kOutput, "Exiting DSWriteToSecBuffer with DSound error");
    if (++writeFailuresInARow >= kWriteFailureLimit) {
      writeFailed = true;
      PostErrorText("Cannot write to the sound device.");
      return kError_OutputUnsuccessful;
    }
    // The next try comes a period later, not at once.
    wakeSemaphore->WaitFor(kFullSleepMs);
    return kError_Success;
  }
  writeFailuresInARow = 0;
  return inputBuffer->FinishRead(blockBytes);
}

// Consecutive frames use the bytes really played. After a jump the count is set from the frame
// number: frame 1000 with 1152 samples at 44100 Hz and 4 bytes each gives 4608000 / 176400, so 26
// whole seconds.
void DirectSoundOutput::PostPlayTime(int32_t frame) {
  uint64_t seconds;
  {
    std::lock_guard<std::mutex> hold(bufferLock);
    // No device has been opened yet, and the division below would be by zero.
    if (sampleRate == 0) return;
    if (frame != lastFrameNumber + 1)
      bytesPlayed = static_cast<uint64_t>(bytesPerSampleFrame) * samplesPerFrame *
                    static_cast<uint64_t>(frame < 0 ? 0 : frame);
    lastFrameNumber = frame;
    seconds = bytesPlayed / (static_cast<uint64_t>(bytesPerSampleFrame) * sampleRate);
  }
  auto* event = new (std::nothrow) PlayTimeEvent();
  if (!event) return;
  event->hours = static_cast<int32_t>(seconds / 3600);
  event->minutes = static_cast<int32_t>((seconds % 3600) / 60);
  event->seconds = static_cast<int32_t>(seconds % 60);
  event->totalSeconds = static_cast<float>(seconds);
  Post(event);
}

bool DirectSoundOutput::WriteWhenRoom() {
  int32_t state;
  while ((state = UpdateBufferState()) == -1 || state == 2) {
    if (exiting || paused) return false;
    // A pause and the stage's end signal the wake semaphore, so the wait ends
    // at once for them; otherwise one wake-up per period (each wake-up costs).
    wakeSemaphore->WaitFor(kFullSleepMs);
  }
  // Checked again because a pause can arrive after the last wait, and a block should not be added
  // then.
  if (exiting || paused) return false;
  const int32_t rc = WriteBlock();
  return rc != kError_Interrupt && !writeFailed;
}

// Polls with the lock released between looks, so that a pause, flush or volume change can get in.
// With no stream there is nothing to wait for, and it returns true.
bool DirectSoundOutput::DrainOut() {
  for (;;) {
    if (exiting || paused) return false;
    {
      std::lock_guard<std::mutex> hold(bufferLock);
      if (!stream) return true;
      uint64_t queued = stream->BytesQueued();
      if (queued == 0) return true;
      // A track shorter than the pre-fill has not started yet.
      if (playWanted && (needsStart || !stream->IsPlaying())) {
        stream->Play();
        needsStart = false;
      }
    }
    SleepMs(kDrainPollMs);
  }
}

void DirectSoundOutput::SoundcardThread(void* stage) {
  static_cast<DirectSoundOutput*>(stage)->RunSoundcard();
}

// Each turn of the loop does one thing: waits, handles one mark or writes one block, then looks at
// exiting, writeFailed and paused again. Leaving the loop ends the thread; nothing here starts it
// anew.
void DirectSoundOutput::RunSoundcard() {
  pauseSemaphore->Wait();
  if (exiting) return;
  Idle();
  int32_t priority = 0;
  if (context && context->prefs && context->prefs->GetDecoderThreadPriority(&priority) == 0)
    soundcardThread->SetPriorityIndex(priority);
  auto* events = static_cast<EventBuffer*>(inputBuffer);
  while (!exiting && !writeFailed) {
    if (paused) {
      pauseSemaphore->Wait();
      continue;
    }
    if (!events) {
      if (PollWait()) continue;
      events = static_cast<EventBuffer*>(inputBuffer);
      continue;
    }
    // Until a format mark has been handled blockBytes is unknown, so no read can be sized; marks
    // are taken directly, and those of other kinds are dropped.
    if (!deviceOpen) {
      BufferMark* mark = events->TakeMark();
      if (!mark) {
        if (decoderStage) decoderStage->SignalWake();
        PollWait();
        continue;
      }
      if (mark->type == kMarkOutputFormat && mark->outputFormat) {
        int32_t rc = OpenDevice(*mark->outputFormat);
        // Deleted only after OpenDevice, which reads the format through the mark.
        delete mark;
        if (rc != 0) {
          PostErrorText("Cannot open the sound device.");
          break;
        }
      } else {
        delete mark;
      }
      continue;
    }
    // Only asks what state the buffer is in and gives the block straight back. WriteBlock reserves
    // it again once there is room, so no reservation stays open during that wait, which would hold
    // up a Clear.
    uint8_t* probe = nullptr;
    int32_t rc = events->ReserveRead(&probe, blockBytes);
    if (rc == kError_Success) events->FinishRead(0);
    if (rc == kError_NoDataAvailable) {
      if (decoderStage) decoderStage->SignalWake();
      PollWait();
      continue;
    }
    if (rc == kError_EventPending) {
      BufferMark* mark = events->TakeMark();
      if (!mark) continue;
      // The values are copied out first because the mark is deleted before they are used.
      int32_t kind = mark->type;
      int32_t frame = mark->frameNumber;
      delete mark;
      if (kind == kMarkReset) {
        ResetDevice(true);
      } else if (kind == kMarkFrameNumber) {
        PostPlayTime(frame);
      } else if (kind == kMarkEndOfStream) {
        // A read that would end at a mark waits for the mark to be taken, so
        // the last blocks are still in the buffer: they go out first, and
        // what is queued is heard out before the track counts as ended.
        // A pause on the way holds everything; the resume goes on here. A
        // seek meanwhile brings more of the track, led by a frame mark.
        bool heard = false, more = false;
        // A flush after this point changes the count, which tells a queue emptied by a seek from
        // one that was played out.
        const uint32_t flushesAtEnd = flushCount;
        while (!exiting && !writeFailed) {
          if (paused) {
            pauseSemaphore->Wait();
          } else if (flushCount != flushesAtEnd || events->PeekMark()) {
            more = true;
            break;
          } else if (events->held() >= blockBytes) {
            if (!WriteWhenRoom() && !paused) PollWait();
          } else if (DrainOut()) {
            heard = true;
            break;
          }
        }
        // A flush may have come between DrainOut's last look and here; the track then goes on and
        // must not be reported as ended.
        if (heard && flushCount != flushesAtEnd) heard = false, more = true;
        if (more) continue;
        if (heard) Post(new PlayerEvent(kPlayerTrackEnded));
        // Reached after the end was posted, on exit and on failed writes; it leaves the outer
        // loop, so the thread finishes.
        break;
      }
      continue;
    }
    if (rc == kError_StreamEnded || rc == kError_Interrupt) {
      if (exiting) break;
      // Fewer bytes than a block are left without an end mark: nothing more comes.
      PollWait();
      continue;
    }
    if (rc != kError_Success) {
      if (log()) log()->LogCategory(EngineLog::kOutput, "Cannot read from buffer in PMO worker tread: %d", rc);
      PostErrorText("Internal error occured.");
      break;
    }
    if (paused) continue;
    if (!WriteWhenRoom()) continue;
    uint64_t queued;
    {
      std::lock_guard<std::mutex> hold(bufferLock);
      queued = stream ? stream->BytesQueued() : 0;
    }
    // One spectrum entry covers 576 samples, 2304 bytes in 16-bit stereo. With 46080 bytes queued
    // and 23040 still held in the event buffer, the sound now playing is 69120 / 2304 = 30 entries
    // behind the decoder.
    uint64_t perEntry = static_cast<uint64_t>(bytesPerSampleFrame) * kSpectrumSamples;
    gSpectrumLatency = static_cast<uint32_t>((queued + events->held()) / (perEntry ? perEntry : 1));
    if (decoderStage) decoderStage->SignalWake();
    ReportBufferLevels();
  }
  if (log()) log()->LogCategory(EngineLog::kOutput, "PMO: Soundcard thread exiting");
}

int32_t DirectSoundOutput::bufferStateNow() {
  std::lock_guard<std::mutex> hold(bufferLock);
  return bufferState;
}

uint32_t DirectSoundOutput::blockBytesNow() {
  std::lock_guard<std::mutex> hold(bufferLock);
  return blockBytes;
}
