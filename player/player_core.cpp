/*
 * Plays a track list by passing events through one queue. Callers and pipeline stages post events;
 * a single thread takes them out in order, and ServiceEvent either changes the play state,
 * pipeline or track list, or hands the event to the listeners. A play request builds a pipeline
 * for the current track, and that track's end or failure comes back as another event, which
 * selects the next track and posts a new play request. State, pipeline and generation counters
 * have no lock because the event handlers that use them run on that one thread; the listener list
 * has its own lock.
 */
#include "player/player_core.h"

#include <glob.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "player/engine_errors.h"
#include "player/engine_log.h"
#include "player/engine_paths.h"
#include "player/engine_thread.h"
#include "player/file_input_stage.h"
#include "player/mp3_decoder_stage.h"
#include "player/sound_output_stage.h"
#include "player/track_list.h"

namespace {
// Guards the pointer below, both when the core is made and when its destructor clears it.
std::mutex instanceLock;
PlayerCore* instance = nullptr;
constexpr uint32_t kUrlBufferSize = 260;
// Marks the play requests the core posts itself when a track ends.
constexpr uint32_t kCoreGeneration = 0xFFFFFFFFu;

bool StartsWithNoCase(const char* text, const char* prefix) {
  return strncasecmp(text, prefix, strlen(prefix)) == 0;
}
}  // namespace

// One track's stages with the context they share. Events posted through the
// pipeline's target carry its generation, so the core can tell the news of a
// replaced pipeline from that of the current one.
struct PlayerCore::Pipeline : public EventTarget {
  Pipeline(PlayerCore* owner, uint32_t gen) : core(owner), generation(gen) {
    // The stages get a copy of the context, so redirecting the event target here affects this
    // pipeline alone and leaves the core's own context posting straight to the core.
    context = *owner->context;
    context.eventTarget = this;
  }
  ~Pipeline() override {
    // The output is paused before it is deleted. It is null when the stage could not be created.
    if (output) output->PauseStage();
    delete output;
  }
  int32_t PostEvent(PlayerEvent* event) override {
    if (!event) return kError_BadParameter;
    // The stamp and the failed flag must be set before the event is passed on: once queued, it may
    // be served and freed by the event thread at any moment.
    event->generation = generation;
    if (event->type == kPlayerTrackFailed) failed = true;
    return core->PostEvent(event);
  }
  PlayerCore* core;
  uint32_t generation;
  EngineContext context;
  OutputStage* output = nullptr;
  // Set as soon as a failure is posted, not when it is served, so BuildPipeline can tell at once
  // whether a stage has already reported the problem.
  std::atomic<bool> failed{false};
};

// Returns null as long as no core exists and no context is given. Once there is a core, the
// argument is ignored.
PlayerCore* PlayerCore::Instance(EngineContext* context) {
  std::lock_guard<std::mutex> hold(instanceLock);
  if (!instance && context) instance = new PlayerCore(context);
  return instance;
}

PlayerCore::PlayerCore(EngineContext* engineContext) : context(engineContext) {
  context->properties = &properties;
  context->eventTarget = this;
  context->core = this;
  trackList = new TrackList(context);
  context->trackList = trackList;
  properties.AddWatcher("pcm_volume", this);
}

PlayerCore::~PlayerCore() {
  // The thread goes first: its last act may be the release of the quit
  // semaphore, which must still exist until that call has returned.
  if (eventThread) {
    // The event loop returns only when a quit has been carried through, so a started core needs a
    // served kPlayerQuit, and the listeners' answers to it, before this wait can end.
    eventThread->WaitForExit();
    delete eventThread;
    eventThread = nullptr;
  }
  delete quitSemaphore;
  quitSemaphore = nullptr;
  // Deleted before the queue is drained, so that anything the stages still post while going down
  // is freed by the loop below.
  DeletePipeline();
  while (PlayerEvent* e = eventQueue.PopFront()) delete e;
  delete trackList;
  trackList = nullptr;
  if (context) {
    context->trackList = nullptr;
    context->eventTarget = nullptr;
    context->core = nullptr;
    context->properties = nullptr;
  }
  std::lock_guard<std::mutex> hold(instanceLock);
  if (instance == this) instance = nullptr;
}

// Takes ownership of the semaphore and frees the one held before.
void PlayerCore::SetQuitSemaphore(EngineSemaphore* semaphore) {
  delete quitSemaphore;
  quitSemaphore = semaphore;
}

// Takes ownership of the event, so the caller must not touch it afterwards. The push comes before
// the signal; otherwise the woken thread could find the queue still empty.
int32_t PlayerCore::PostEvent(PlayerEvent* event) {
  if (!event) return kError_BadParameter;
  eventQueue.Push(event);
  queueSemaphore.Signal();
  return kError_Success;
}

void* PlayerCore::FindDecoderForExtension(const char*) { return nullptr; }
void* PlayerCore::FindInputForUrl(const char*) { return nullptr; }

int32_t PlayerCore::Get(const char* name, PropertyValue** value) { return properties.Get(name, value); }
int32_t PlayerCore::Set(const char* name, PropertyValue* value) { return properties.Set(name, value); }
int32_t PlayerCore::AddWatcher(const char* name, PropertyWatcher* watcher) {
  return properties.AddWatcher(name, watcher);
}
int32_t PlayerCore::RemoveWatcher(const char* name, PropertyWatcher* watcher) {
  return properties.RemoveWatcher(name, watcher);
}
int32_t PlayerCore::OnPropertyChanged(const char*, const PropertyValue&) { return 1; }

void PlayerCore::PrintUsage() {
  if (usageShown) return;
  usageShown = true;
  const char* name = argc > 0 && argv && argv[0] ? argv[0] : "";
  printf("Quillmar version 2.0.8 -- Usage:\n\n");
  printf("%s [-save] [-ui <UI plugin name>] <MP3 file/stream> [MP3 file/stream] ...\n\n", name);
  printf("Example command line:\n\n");
  printf("   %s -ui melodeck.ui mysong1.mp3 mysong2.mp3\n\n", name);
  fflush(stdout);
}

// Keeps the argument vector by pointer, so it must outlive its later uses. Returns false only when
// -ui lacks its name; a help request also queues a quit but returns true.
bool PlayerCore::ParseCommandLine(int32_t count, char** vector) {
  argc = count;
  argv = vector;
  context->argc = count;
  context->argv = vector;
  for (int32_t i = 1; i < count; ++i) {
    const char* arg = vector[i];
    if (!arg) continue;
    if (arg[0] == '-' || arg[0] == '/') {
      const char* text = arg + 1;
      char kind = static_cast<char>(tolower(static_cast<unsigned char>(arg[1])));
      if (kind == '-' || kind == 'h') {
        // Two spellings reach this test: "-help" matches from its second character, "--help" from
        // its third.
        if (strcasecmp(text, "help") == 0 || (arg[1] && strcasecmp(arg + 2, "help") == 0)) {
          PrintUsage();
          PostEvent(new PlayerEvent(kPlayerQuit));
          return true;
        }
      } else if (kind == 'i') {
        // The path after -import is added as it stands, without pattern expansion, and is skipped
        // as an argument even if it cannot be turned into a URL.
        if (strcasecmp(text, "import") == 0 && i + 1 < count) {
          char url[kUrlBufferSize];
          uint32_t size = sizeof url;
          if (PathToUrl(vector[i + 1], url, &size) == kError_Success) trackList->AddItem(url);
          ++i;
        }
      } else if (kind == 'p' || kind == 's') {
        if (strcasecmp(text, "save") == 0) context->optionBits |= 1;
        else if (strcasecmp(text, "shuffle") == 0) trackList->SetShuffle(true);
      } else if (kind == 'u') {
        if (arg[1] && (arg[2] == 'i' || arg[2] == 'I')) {
          if (i + 1 >= count) {
            PrintUsage();
            PostEvent(new PlayerEvent(kPlayerQuit));
            return false;
          }
          uiNames.emplace_back(vector[++i]);
        }
      }
      continue;
    }
    AddArgumentItems(arg);
  }
  // Posted after all arguments are in the list. With an empty list the request has no effect,
  // since StartPlayback finds no current URL.
  if (autoPlay) PostEvent(new PlayerEvent(kPlayerPlay));
  return true;
}

// Stream addresses go into the list unchanged. Anything else is a file pattern: each match is
// resolved and converted to a URL, and a pattern without matches adds nothing.
void PlayerCore::AddArgumentItems(const char* argument) {
  if (StartsWithNoCase(argument, "http://") || StartsWithNoCase(argument, "rtp://")) {
    trackList->AddItem(argument);
    return;
  }
  glob_t found{};
  if (glob(argument, 0, nullptr, &found) == 0) {
    for (size_t k = 0; k < found.gl_pathc; ++k) {
      std::string path = found.gl_pathv[k];
      ResolvePath(path);
      char url[kUrlBufferSize];
      uint32_t size = sizeof url;
      if (PathToUrl(path.c_str(), url, &size) == kError_Success) trackList->AddItem(url);
    }
  }
  globfree(&found);
}

// Walks names that each end in a NUL, up to an empty name, and inserts them at the front in their
// order: "a\0b\0\0" puts a at index 0 and b at index 1, ahead of items already there. The list
// must not be null.
void PlayerCore::InsertList(const char* list) {
  int32_t k = 0;
  for (const char* name = list; *name; name += strnlen(name, kUrlBufferSize - 1) + 1) {
    std::string one(name, strnlen(name, kUrlBufferSize - 1));
    trackList->InsertItem(one.c_str(), k++);
    // Only the first 259 characters of such a name were inserted; stepping on by that length would
    // land inside the same name and take its tail for another entry.
    if (strlen(name) >= kUrlBufferSize) break;  // an over-long name ends the list
  }
}

bool PlayerCore::StartEngine(const char* list, PlayerListener* listener) {
  if (listener) {
    // The listener is registered before the thread starts, so it misses no broadcast from the
    // event loop.
    EngineLock hold(listenerLock);
    primaryListener = listener;
    listeners.push_back(listener);
  }
  // A null list keeps the tracks gathered so far, while an empty one clears them.
  if (list) {
    trackList->Clear();
    InsertList(list);
  }
  eventThread = CreateEngineThread();
  if (!eventThread) return false;
  if (!eventThread->Start(&PlayerCore::PlayerEventThread, this)) {
    delete eventThread;
    eventThread = nullptr;
    return false;
  }
  return true;
}

void PlayerCore::ReplaceTracksAndPlay(const char* list, bool replace) {
  if (!list) return;
  if (replace) trackList->Clear();
  InsertList(list);
  PostEvent(new PlayerEvent(kPlayerPlay));
}

void PlayerCore::PlayerEventThread(void* core) { static_cast<PlayerCore*>(core)->RunEvents(); }

void PlayerCore::RunEvents() {
  for (;;) {
    // Events popped without waiting leave their signals behind. After two posts served back to
    // back, the next two waits return at once, PopFront gives null, and the third wait really
    // sleeps.
    if (!eventQueue.PeekFront()) queueSemaphore.Wait();
    PlayerEvent* event = eventQueue.PopFront();
    if (event && ServiceEvent(event) != 0) return;
  }
}

// Listeners may use the event only during the call: it either lives on the stack of the sender or
// is freed when ServiceEvent returns. The lock is held throughout.
void PlayerCore::Broadcast(const PlayerEvent* event) {
  EngineLock hold(listenerLock);
  for (PlayerListener* l : listeners) l->OnPlayerEvent(event);
}

void PlayerCore::BroadcastNew(int32_t type) {
  PlayerEvent event(type);
  Broadcast(&event);
}

// Tells the listeners only about real changes, and stores the new state before they are called.
void PlayerCore::SetState(PlayerState next) {
  if (state == next) return;
  state = next;
  BroadcastNew(next == kPlayerStatePlaying ? kPlayerPlaying
               : next == kPlayerStatePaused ? kPlayerPaused
                                            : kPlayerStopped);
}

// Changes neither the play state nor the awaited generation; callers see to those. The decoder
// pointer must be cleared here because it refers to a stage that goes with the pipeline.
void PlayerCore::DeletePipeline() {
  if (!pipeline) return;
  pipeline.reset();
  decoderStage = nullptr;
  livePipelines = 0;
}

void PlayerCore::StopPlayback() {
  DeletePipeline();
  awaitedGeneration = 0;
  SetState(kPlayerStateStopped);
}

// Leaves an opened pipeline behind, or none at all. On failure the news travels through the queue
// as kPlayerTrackFailed, so OnTrackEnded handles it like a failure in mid-track. Generations start
// at 1, since 0 means no pipeline.
void PlayerCore::BuildPipeline(const std::string& url) {
  auto built = std::unique_ptr<Pipeline>(new (std::nothrow) Pipeline(this, ++lastGeneration));
  if (!built) return;
  // Stays set even if the setup fails below, as OnTrackEnded would otherwise drop the failure
  // event.
  awaitedGeneration = built->generation;
  EngineContext* shared = &built->context;
  InputStage* input = CreateFileInputStage(shared);
  DirectSoundOutput* output = CreateDirectSoundOutput(shared);
  Mp3DecoderStage* decoder = CreateMp3DecoderStage(shared);
  int32_t rc = kError_Success;
  if (!input || !output || !decoder) rc = kError_AllocationFailed;
  if (output) built->output = output;
  // From here the output stage answers for the input and decoder, and deleting the pipeline
  // deletes the output. Without an output, the two are freed here; either may be null.
  if (output) {
    output->SetInputStage(input);
    output->SetDecoderStage(decoder);
  } else {
    delete input;
    delete decoder;
  }
  if (rc == kError_Success) {
    input->SetProperties(this);
    output->SetProperties(this);
    decoder->SetProperties(this);
    decoder->SetInputStage(input);
    decoder->SetOutputStage(output);
    rc = output->HasThread() ? output->OpenUrl(url.c_str()) : kError_ThreadNotCreated;
  }
  livePipelines = 1;
  pipeline = std::move(built);
  if (rc == kError_Success) {
    decoderStage = decoder;
    return;
  }
  if (context->log)
    context->log->LogCategory(EngineLog::kMain, "Cannot setup the audio decode process: %d\n", rc);
  // Both values are read now because DeletePipeline frees the object that holds them.
  bool reported = pipeline->failed;
  uint32_t generation = pipeline->generation;
  DeletePipeline();
  if (!reported) {
    // Nothing in the pipeline said why (no memory, no thread): say it here.
    auto* text = new TextEvent(kPlayerErrorText, "Cannot setup the audio decode process.");
    auto* failed = new PlayerEvent(kPlayerTrackFailed);
    // These events bypass the pipeline's PostEvent, which would have stamped them, so the
    // generation is set by hand.
    text->generation = failed->generation = generation;
    PostEvent(text);
    PostEvent(failed);
  }
}

// While playing, a request restarts from the list's current track. A paused pipeline is kept:
// kPlayerPlay resumes it and kPlayerPlayPaused leaves it alone. When stopped, a new pipeline is
// built, and if that fails the state stays stopped.
void PlayerCore::StartPlayback(int32_t type) {
  if (state == kPlayerStatePlaying) {
    DeletePipeline();
    awaitedGeneration = 0;
    SetState(kPlayerStateStopped);
  }
  if (!pipeline) {
    std::string url;
    if (trackList->CurrentUrl(&url)) BuildPipeline(url);
  }
  if (!pipeline) return;
  if (type == kPlayerPlay) {
    pipeline->output->ResumeStage();
    SetState(kPlayerStatePlaying);
  } else if (state != kPlayerStatePaused) {
    // The state is set directly because listeners are to hear playing and then paused, whereas
    // SetState would send only the latter.
    state = kPlayerStatePaused;
    BroadcastNew(kPlayerPlaying);
    BroadcastNew(kPlayerPaused);
  }
}

void PlayerCore::OnTrackEnded(PlayerEvent* event) {
  // News of a pipeline already replaced, or a second report of the same end.
  if (event->generation != 0 && event->generation != awaitedGeneration) return;
  // Clearing this makes a second report fail the test above: if generation 5 ended, another event
  // stamped 5 now meets 0 and is dropped.
  awaitedGeneration = 0;
  const bool failed = event->type == kPlayerTrackFailed;
  failuresInRow = failed ? failuresInRow + 1 : 0;
  DeletePipeline();
  // Must be read before SetState overwrites it; it decides whether the next track starts paused.
  const bool wasPaused = state == kPlayerStatePaused;
  SetState(kPlayerStateStopped);
  BroadcastNew(kPlayerTrackEnded);
  const RepeatMode repeat = trackList->Repeat();
  const int32_t count = trackList->Count();
  // Repeating a single track that fails would retry it without end, so that stops at once.
  // Otherwise, with three tracks, failures one and two move on and the third stops.
  if ((failed && (repeat == kRepeatOne || (repeat == kRepeatAll && count == 1))) ||
      (failed && failuresInRow >= count)) {
    // Every track failed once in a row: stop rather than go round for ever.
    failuresInRow = 0;
    trackList->SetCurrentIndex(0);
    BroadcastNew(kPlayerListEnded);
    return;
  }
  if (trackList->HasNext()) {
    trackList->Next(false);
    auto* play = new PlayerEvent(wasPaused ? kPlayerPlayPaused : kPlayerPlay);
    // A play request with generation 0 resets failuresInRow in ServiceEvent. This mark keeps the
    // count alive from one failed track to the next.
    play->generation = kCoreGeneration;
    PostEvent(play);
    return;
  }
  trackList->SetCurrentIndex(0);
  BroadcastNew(kPlayerListEnded);
}

// The list moves at once, while the stop and play are served later, in that order. The stop is
// needed because StartPlayback would keep a paused pipeline and stay on the old track. When
// already stopped, only the current track changes.
void PlayerCore::OnNext(bool next) {
  const PlayerState before = state;
  failuresInRow = 0;
  if (before != kPlayerStateStopped) PostEvent(new PlayerEvent(kPlayerStop));
  if (next) trackList->Next(true);
  else trackList->Previous(true);
  if (before != kPlayerStateStopped)
    PostEvent(new PlayerEvent(before == kPlayerStatePaused ? kPlayerPlayPaused : kPlayerPlay));
}

void PlayerCore::OnPause() {
  if (!pipeline) return;
  pipeline->output->PauseStage();
  SetState(kPlayerStatePaused);
}

void PlayerCore::OnUnpause() {
  if (!pipeline) return;
  pipeline->output->ResumeStage();
  SetState(kPlayerStatePlaying);
}

// Unstamped events never count as replaced; a stamped one does whenever no pipeline exists.
bool PlayerCore::FromReplacedPipeline(const PlayerEvent* event) const {
  return event->generation != 0 && (!pipeline || event->generation != pipeline->generation);
}

void PlayerCore::OnTrackInfo(TrackInfoEvent* event) {
  // The news of a pipeline already replaced would go out with the number of
  // the track now current.
  if (FromReplacedPipeline(event)) return;
  EngineLock hold(listenerLock);
  // Listeners get a number counted from 1, so index 0 is sent as track 1.
  event->trackNumber = trackList->CurrentIndex() + 1;
  event->trackCount = trackList->Count();
  for (PlayerListener* l : listeners) l->OnPlayerEvent(event);
  for (PlayerEvent* attached : event->attached)
    for (PlayerListener* l : listeners) l->OnPlayerEvent(attached);
}

// Stops playback, then asks each listener to close. The loop keeps running for their
// kPlayerListenerClosed answers; with no listeners it ends at once.
int32_t PlayerCore::BeginQuit() {
  StopPlayback();
  quitting = true;
  {
    EngineLock hold(listenerLock);
    // Answers are counted before the listeners are asked. Those that arrive through the queue are
    // served only after this method returns.
    pendingAnswers = static_cast<int32_t>(listeners.size());
    PlayerEvent closing(kPlayerClosing);
    for (PlayerListener* l : listeners) l->OnPlayerEvent(&closing);
  }
  if (pendingAnswers > 0) return 0;
  if (quitSemaphore) quitSemaphore->Signal();
  return 1;
}

// Answers before a quit are ignored. With two listeners the first brings the count to 1 and the
// loop goes on; the second brings it to 0, releases the quit semaphore and ends the thread.
int32_t PlayerCore::ListenerClosed() {
  if (!quitting) return 0;
  if (--pendingAnswers > 0) return 0;
  if (quitSemaphore) quitSemaphore->Signal();
  return 1;
}

int32_t PlayerCore::ServiceEvent(PlayerEvent* event) {
  // Frees the event on every return path, so handlers must not keep the pointer.
  std::unique_ptr<PlayerEvent> owned(event);
  switch (event->type) {
    case kPlayerStop:
      failuresInRow = 0;
      StopPlayback();
      return 0;
    case kPlayerPlay:
    case kPlayerPlayPaused:
      if (event->generation == 0) failuresInRow = 0;
      StartPlayback(event->type);
      return 0;
    case kPlayerNext:
    case kPlayerPrevious:
      OnNext(event->type == kPlayerNext);
      return 0;
    case kPlayerPause:
      OnPause();
      return 0;
    case kPlayerQuit:
      return BeginQuit();
    case kPlayerListenerClosed:
      return ListenerClosed();
    case kPlayerTrackEnded:
    case kPlayerTrackFailed:
      OnTrackEnded(event);
      return 0;
    case kPlayerTrackInfo:
      OnTrackInfo(static_cast<TrackInfoEvent*>(event));
      return 0;
    case kPlayerTime:
      if (state == kPlayerStatePlaying && !FromReplacedPipeline(event)) Broadcast(event);
      return 0;
    case kPlayerRelayWhilePlaying:
      if (state == kPlayerStatePlaying) Broadcast(event);
      return 0;
    case kPlayerUnpause:
      OnUnpause();
      return 0;
    case kPlayerTogglePause:
      if (pipeline) {
        if (state == kPlayerStatePlaying) OnPause();
        else if (state == kPlayerStatePaused) OnUnpause();
      }
      return 0;
    case kPlayerSeek:
      if (pipeline) pipeline->output->SeekToFrame(static_cast<SeekEvent*>(event)->frameNumber);
      return 0;
    case kPlayerSetEqualizer:
      if (pipeline && decoderStage) {
        auto* eq = static_cast<EqualizerEvent*>(event);
        // One event does one thing: it either sets the gains or switches the equalizer, and the
        // enable flag is not looked at when gains are set.
        if (eq->setGains) decoderStage->SetEqualizerGains(eq->gains.data());
        else decoderStage->SetEqualizerEnabled(eq->enable);
      }
      return 0;
    case kPlayerQueryVolume:
      if (pipeline) {
        VolumeEvent volume(pipeline->output->QueryVolume());
        Broadcast(&volume);
      }
      return 0;
    case kPlayerSetVolume:
      if (pipeline) pipeline->output->ApplyVolume(static_cast<SetVolumeEvent*>(event)->volume);
      return 0;
    case kPlayerDelegatedFirst:
    case kPlayerDelegatedSecond:
    case kPlayerDelegatedSecondAlt:
      return 0;
    case kPlayerQueryState:
      // Sent directly, since SetState stays silent when the state has not changed.
      BroadcastNew(state == kPlayerStatePlaying ? kPlayerPlaying
                   : state == kPlayerStatePaused ? kPlayerPaused
                                                 : kPlayerStopped);
      return 0;
    default:
      break;
  }
  // The types tested here, such as track-list changes, texts and buffer levels, need no work from
  // the core and go to the listeners as they are. Others are logged and dropped, and the loop
  // carries on.
  const int32_t t = event->type;
  if (t == kPlayerErrorText || (t >= 33 && t <= 37) || t == kPlayerBufferLevels ||
      t == kPlayerStatusText || (t >= 48 && t <= 54) || (t >= 58 && t <= 65) ||
      (t >= 67 && t <= 73) || t == 76 || t == 78 || t == 80 || t == 81) {
    Broadcast(event);
    return 0;
  }
  if (context->log)
    context->log->LogCategory(EngineLog::kMain, "serviceEvent: Unknown event: %d\n", t);
  return 0;
}
