#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/engine_context.h"
#include "player/engine_sync.h"
#include "player/player_events.h"
#include "player/property_table.h"

class EngineThread;
class TrackList;
class OutputStage;
class DecoderStage;

enum PlayerState : int32_t {
  kPlayerStatePaused = 1,
  kPlayerStatePlaying = 2,
  kPlayerStateStopped = 3,
};

// The music engine's heart: the event queue and its thread, the listeners,
// the play state, the track list and the pipeline that plays the current
// track. Everything that changes the state happens on the event thread.
class PlayerCore : public EventTarget, public PropertyAccess, public PropertyWatcher {
 public:
  // The process's one core, made with this context on the first call.
  static PlayerCore* Instance(EngineContext* context);

  // Waits for the event thread, then frees everything (the pipeline first).
  ~PlayerCore() override;

  void SetQuitSemaphore(EngineSemaphore* semaphore);
  bool ParseCommandLine(int32_t argc, char** argv);
  // Registers the listener, loads the double-NUL list (when given) and starts
  // the event thread.
  bool StartEngine(const char* list, PlayerListener* listener);
  void ReplaceTracksAndPlay(const char* list, bool replace);

  int32_t PostEvent(PlayerEvent* event) override;
  void* FindDecoderForExtension(const char* path);
  void* FindInputForUrl(const char* url);

  int32_t Get(const char* name, PropertyValue** value) override;
  int32_t Set(const char* name, PropertyValue* value) override;
  int32_t AddWatcher(const char* name, PropertyWatcher* watcher) override;
  int32_t RemoveWatcher(const char* name, PropertyWatcher* watcher) override;
  int32_t OnPropertyChanged(const char* name, const PropertyValue& value) override;

  TrackList* trackListForTests() { return trackList; }
  // Whether a pipeline exists now; only meaningful from the event thread or
  // once the engine is quiet (tests).
  int32_t LivePipelines() const { return livePipelines.load(); }

 private:
  struct Pipeline;
  explicit PlayerCore(EngineContext* context);
  static void PlayerEventThread(void* core);
  void RunEvents();
  // Non-zero ends the thread.
  int32_t ServiceEvent(PlayerEvent* event);
  void Broadcast(const PlayerEvent* event);
  void BroadcastNew(int32_t type);
  void SetState(PlayerState next);
  void StopPlayback();
  void StartPlayback(int32_t type);
  void BuildPipeline(const std::string& url);
  void DeletePipeline();
  void OnTrackEnded(PlayerEvent* event);
  void OnNext(bool next);
  void OnPause();
  void OnUnpause();
  void OnTrackInfo(TrackInfoEvent* event);
  // Whether the event came from a pipeline that is no longer the current one.
  bool FromReplacedPipeline(const PlayerEvent* event) const;
  int32_t BeginQuit();
  int32_t ListenerClosed();
  void AddArgumentItems(const char* argument);
  void PrintUsage();
  void InsertList(const char* list);

  EngineContext* context;
  PropertyTable properties;
  bool usageShown = false;
  bool autoPlay = true;
  EngineSemaphore* quitSemaphore = nullptr;
  EngineSemaphore queueSemaphore{0};
  PlayerState state = kPlayerStateStopped;
  LockedQueue<PlayerEvent> eventQueue{true};
  EngineThread* eventThread = nullptr;
  int32_t pendingAnswers = 0;
  bool quitting = false;
  std::vector<PlayerListener*> listeners;
  EngineMutex listenerLock;
  TrackList* trackList = nullptr;
  std::unique_ptr<Pipeline> pipeline;
  DecoderStage* decoderStage = nullptr;
  PlayerListener* primaryListener = nullptr;
  std::vector<std::string> uiNames;
  int32_t argc = 0;
  char** argv = nullptr;
  // The generation whose end or failure is still awaited (0: none), the last
  // one given out, and failures in a row without a track that played.
  uint32_t awaitedGeneration = 0;
  uint32_t lastGeneration = 0;
  int32_t failuresInRow = 0;
  std::atomic<int32_t> livePipelines{0};
};
