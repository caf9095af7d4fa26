#pragma once
// The music player as the scene sees it: one object that owns the playback
// engine, turns the user's commands into engine events and keeps what the
// engine last reported for the on-screen panel.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/window.h"
#include "player/engine_context.h"

class EngineLog;
class EngineSemaphore;
class PlayerCore;
class PlayerEvent;
class PlayerPrefs;

// What the panel shows, copied whole to callers.
struct PlayerStatus {
  static constexpr size_t kTitleSize = 260;

  int32_t totalFrames = 0;  // -1: the stream's length is unknown
  float secondsPerFrame = 0;
  int32_t trackCount = 0;
  int32_t trackNumber = 0;  // 1-based
  int32_t lengthTotalSeconds = 0;
  int32_t lengthHours = 0;
  int32_t lengthMinutes = 0;
  int32_t lengthSeconds = 0;
  char title[kTitleSize] = {};
  int32_t posHours = 0;
  int32_t posMinutes = 0;
  int32_t posSeconds = 0;
  float posTotalSeconds = 0;
  // Raised by every track report, so a caller sees a new track even when it
  // has the frame count, number and list size of the one before.
  uint32_t generation = 0;
};

// The controller's operations, in their slot order.
class PlayerControlBase {
 public:
  virtual ~PlayerControlBase() = default;
  virtual void WaitDone() = 0;
  virtual void SignalDone() = 0;
  virtual int32_t Stop() = 0;
  virtual int32_t Pause() = 0;
  virtual int32_t Next() = 0;
  virtual int32_t Previous() = 0;
  virtual int32_t Play() = 0;
  virtual void OpenFiles(plat::WindowHandle owner) = 0;
  virtual void GetStatus(PlayerStatus* out) = 0;
};

class PlayerController : public PlayerControlBase, public PlayerListener {
 public:
  // How long teardown waits for the engine to finish quitting. An engine
  // that does not answer in time (a thread stuck in a file that never opens)
  // is left to the process's end rather than holding the window thread.
  static std::atomic<int32_t> teardownWaitMs;
  // Whole paths that fit the engine's name buffer; longer ones are dropped.
  static constexpr size_t kMaxPathLength = 259;
  // The most bytes of chosen paths handed to the engine at once.
  static constexpr size_t kMaxListBytes = 33280;

  // Asks the engine to quit and waits (bounded) until it has.
  ~PlayerController() override;

  void WaitDone() override;
  void SignalDone() override;
  int32_t Stop() override;
  int32_t Pause() override;
  int32_t Next() override;
  int32_t Previous() override;
  int32_t Play() override;
  // The multi-select "Open Audio File" chooser; chosen files replace the track
  // list and play from the first. Cancelling changes nothing.
  void OpenFiles(plat::WindowHandle owner) override;
  // The position fields only while the caller's copy is of the current track,
  // else the whole record.
  void GetStatus(PlayerStatus* out) override;

  // Event thread: keeps the track, frame and time reports. Never blocks.
  int32_t OnPlayerEvent(const PlayerEvent* event) override;

  // Whether the last teardown had to leave an engine that did not answer.
  static bool LastTeardownTimedOut() { return lastTeardownTimedOut.load(); }

  EngineContext* context = nullptr;
  PlayerCore* core = nullptr;
  EngineSemaphore* doneSemaphore = nullptr;  // the core's

 protected:
  // A controller without an engine (its commands go nowhere); only
  // CreatePlayerController starts one.
  PlayerController() = default;

 private:
  friend PlayerController* CreatePlayerController(char* trackList);
  class EngineListener;
  bool Start(const char* trackList);
  int32_t PostCommand(int32_t type);

  std::mutex statusLock;
  PlayerStatus status;
  PlayerPrefs* prefs = nullptr;
  EngineLog* log = nullptr;
  // What the engine calls: forwards to this controller until teardown gives up
  // on the engine, then only answers the engine's closing call.
  EngineListener* listener = nullptr;
  bool engineRunning = false;  // the event thread was started
  static std::atomic<bool> lastTeardownTimedOut;
};

// Builds the player and starts playing the double-NUL track list (null: an
// empty list), which it takes over (delete[]). Null when no player can be made.
PlayerController* CreatePlayerController(char* trackList);

// The double-NUL list the engine takes from chosen paths: paths longer than
// the engine's name buffer are dropped, and so is whatever would pass the byte
// bound. Empty when nothing is left.
std::string BuildTrackList(const std::vector<std::string>& paths);
