/*
 * Runs the stages of a playback pipeline and lets their threads be paused, woken and ended. An
 * input stage fills a pull buffer, a decoder turns that into PCM, and the output stage, which owns
 * the other two, opens, pauses, seeks and deletes them. Control goes through two flags, paused and
 * exiting, which are set before the matching semaphore is signalled so that a woken thread finds
 * them changed. Methods called with the stage lock held take it again, so it has to admit its own
 * holder. News for the player leaves as heap-allocated events through Post.
 */
#include "player/audio_stage.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <thread>

#include "player/engine_errors.h"
#include "player/engine_log.h"
#include "player/engine_thread.h"
#include "player/player_prefs.h"

namespace {
constexpr size_t kMessageSize = 4096;
}

AudioStage::AudioStage(EngineContext* engineContext)
    : wakeSemaphore(std::make_unique<EngineSemaphore>(0)),
      pauseSemaphore(std::make_unique<EngineSemaphore>(0)),
      eventTarget(engineContext ? engineContext->eventTarget : nullptr),
      context(engineContext) {}

// Does not wait for a thread. A derived class with one has to end it through EndThread in its own
// destructor, before the buffer it writes is deleted here.
AudioStage::~AudioStage() {
  EngineLock hold(stageLock);
  RequestExit();
  delete outputBuffer;
  outputBuffer = nullptr;
}

void AudioStage::RequestExit() {
  EngineLock hold(stageLock);
  exiting = true;
  paused = false;
  wakeSemaphore->Signal();
  pauseSemaphore->Signal();
}

// The lock taken in RequestExit is released before the wait, since the ending thread may still
// need it. Without a thread the flags are set all the same, and the cleared pointer makes a second
// call harmless.
void AudioStage::EndThread(EngineThread*& thread) {
  RequestExit();
  if (!thread) return;
  thread->WaitForExit();
  delete thread;
  thread = nullptr;
}

void AudioStage::PauseStage() {
  EngineLock hold(stageLock);
  paused = true;
  SignalWake();
}

void AudioStage::ResumeStage() {
  EngineLock hold(stageLock);
  paused = false;
  pauseSemaphore->Signal();
}

void AudioStage::SignalWake() {
  EngineLock hold(stageLock);
  wakeSemaphore->Signal();
}

int32_t AudioStage::FlushBuffer() {
  EngineLock hold(stageLock);
  return outputBuffer ? outputBuffer->Clear() : kError_Success;
}

void AudioStage::SetProperties(PropertyAccess* access) {
  EngineLock hold(stageLock);
  properties = access;
}

void AudioStage::SetInputBuffer(PullBuffer* buffer) {
  EngineLock hold(stageLock);
  inputBuffer = buffer;
}

// Callers give the event up here: with no target it is deleted, so they never free it themselves.
void AudioStage::Post(PlayerEvent* event) {
  if (eventTarget) eventTarget->PostEvent(event);
  else delete event;
}

void AudioStage::PostText(int32_t type, const char* format, va_list args) {
  char text[kMessageSize];
  vsnprintf(text, sizeof text, format, args);
  Post(new TextEvent(type, text));
}

void AudioStage::PostErrorText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PostText(kPlayerErrorText, format, args);
  va_end(args);
  Post(new PlayerEvent(kPlayerTrackFailed));
}

void AudioStage::PostStatusText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PostText(kPlayerStatusText, format, args);
  va_end(args);
}

void AudioStage::PrintDebugState() {
  long fill = outputBuffer ? outputBuffer->FillPercent() : 0;
  printf("[%c %c %ld]", debugFlag ? 'S' : 'W', paused ? 'P' : 'R', fill);
}

bool AudioStage::WaitForWake() {
  wakeSemaphore->Wait();
  return exiting;
}

int32_t InputStage::SetUrl(const char* text) {
  EngineLock hold(stageLock);
  hasUrl = text != nullptr;
  url = text ? text : "";
  return kError_Success;
}

int32_t InputStage::CloseFile() {
  return outputBuffer ? outputBuffer->Clear() : kError_Success;
}

int32_t InputStage::SeekTo(int64_t*, int64_t, int) { return kError_SeekNotSupported; }

bool InputStage::AcceptsUrl(const char*, bool*) { return false; }

int32_t InputStage::GetStreamLength(int32_t*) { return kError_SeekNotSupported; }

bool InputStage::PauseStream(bool) { return false; }

void DecoderStage::SetInputStage(InputStage* stage) { baseInputStage = stage; }

void DecoderStage::SetOutputStage(OutputStage* stage) { baseOutputStage = stage; }

OutputStage::OutputStage(EngineContext* engineContext) : AudioStage(engineContext) {
  int32_t ms = 0;
  // A missing context or prefs, or a failed read, leaves preBufferMs at 0; otherwise -20 becomes 0
  // and 7000 becomes 5000.
  if (context && context->prefs && context->prefs->ReadInt("PreBuffer", &ms) == kError_Success)
    preBufferMs = ms < 0 ? 0 : ms > kMaxPreBufferMs ? kMaxPreBufferMs : ms;
}

OutputStage::~OutputStage() {
  RequestExit();
  if (decoderStage) decoderStage->PauseStage();
  if (inputStage) inputStage->PauseStage();
  delete decoderStage;
  decoderStage = nullptr;
  delete inputStage;
  inputStage = nullptr;
}

void OutputStage::PauseStage() {
  AudioStage::PauseStage();
  if (inputStage) inputStage->PauseStream(true);
  ResetDevice(true);
}

void OutputStage::ResumeStage() {
  // When PauseStream asks for a flush, both stages are held still while the decoder's output is
  // cleared, then started again from the input end. The input's own buffer is kept.
  if (inputStage && inputStage->PauseStream(false)) {
    if (decoderStage) decoderStage->PauseStage();
    inputStage->PauseStage();
    if (decoderStage) decoderStage->FlushBuffer();
    inputStage->ResumeStage();
    if (decoderStage) decoderStage->ResumeStage();
  }
  AudioStage::ResumeStage();
}

int32_t OutputStage::SeekToFrame(int32_t frame) {
  // Read before PauseStage changes the flag, so that a seek made while paused ends paused.
  bool wasPaused = paused;
  if (inputStage && inputStage->IsNetworkStream()) return kError_SeekNotSupported;
  InputStage* input;
  DecoderStage* decoder;
  {
    EngineLock hold(stageLock);
    input = inputStage;
    decoder = decoderStage;
    PauseStage();
    if (decoder) decoder->PauseStage();
    if (input) input->PauseStage();
  }
  // The flushes wait for the other threads' open reservations to close; this
  // stage's lock is not held meanwhile, so whoever else needs it runs on.
  FlushBuffer();
  // Decoded and undecoded data from the old position must both be gone before the decoder is
  // moved, or it would be played after the seek.
  if (decoder) decoder->FlushBuffer();
  if (input) input->FlushBuffer();
  if (decoder) decoder->SeekToFrame(frame);
  EngineLock hold(stageLock);
  if (input) input->ResumeStage();
  if (decoder) decoder->ResumeStage();
  if (!wasPaused) ResumeStage();
  return kError_Success;
}

void OutputStage::SetDecoderStage(DecoderStage* stage) {
  EngineLock hold(stageLock);
  decoderStage = stage;
}

void OutputStage::SetInputStage(InputStage* stage) {
  EngineLock hold(stageLock);
  inputStage = stage;
}

// Each step needs the one before: the url, then the reader, whose buffer the decoder is attached
// to, which in turn hands out the buffer this stage reads. The first failure is returned and the
// later steps are not tried.
int32_t OutputStage::OpenUrl(const char* text) {
  EngineLock hold(stageLock);
  if (!inputStage || !decoderStage) return kError_NullValue;
  int32_t rc = inputStage->SetUrl(text);
  if (rc != kError_Success) return rc;
  rc = inputStage->StartReading(&inputPullBuffer);
  if (rc != kError_Success) return rc;
  return decoderStage->Attach(inputPullBuffer, &inputBuffer);
}

bool OutputStage::PollWait() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return exiting || paused;
}

void OutputStage::Idle() {
  // On the wake semaphore, which destruction signals: a long setting never
  // holds it up.
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(preBufferMs);
  while (!exiting) {
    // Rounded up, so 0.4 ms left still waits 1 ms instead of ending early. The deadline is fixed,
    // so wakes for other reasons do not lengthen the time.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) break;
    wakeSemaphore->WaitFor(static_cast<int32_t>(left.count()));
  }
}

void OutputStage::ReportBufferLevels() {
  int64_t now = static_cast<int64_t>(time(nullptr));
  if (now == lastReportTime) return;
  auto* levels = new BufferLevelEvent();
  levels->buffering = false;
  levels->inputPercent = inputPullBuffer ? inputPullBuffer->FillPercent() : 0;
  levels->outputPercent = inputBuffer ? inputBuffer->FillPercent() : 0;
  Post(levels);
  lastReportTime = now;
}
