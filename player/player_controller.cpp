/*
 * Starts a playback engine, sends it the user's commands as events and records what it reports.
 * Commands leave through PostCommand; reports return through EngineListener to OnPlayerEvent,
 * which writes status under statusLock, and GetStatus copies it out under the same lock.
 * CreatePlayerController must get through Start before a command can reach an engine. Destruction
 * posts a quit event and waits on doneSemaphore, and a running engine's objects are freed only
 * when that wait succeeds.
 */
#include "player/player_controller.h"

#include <cmath>
#include <cstring>
#include <new>

#include "platform/ui/choosers.h"
#include "player/engine_arguments.h"
#include "player/engine_errors.h"
#include "player/engine_log.h"
#include "player/engine_sync.h"
#include "player/player_core.h"
#include "player/player_events.h"
#include "player/player_prefs.h"

std::atomic<int32_t> PlayerController::teardownWaitMs{5000};
std::atomic<bool> PlayerController::lastTeardownTimedOut{false};

// The listener the engine holds. It outlives the controller when teardown
// gives up on an engine that does not answer, so a late call from the event
// thread never reaches a freed controller.
class PlayerController::EngineListener : public PlayerListener {
 public:
  explicit EngineListener(PlayerController* controller) : owner(controller) {}
  int32_t OnPlayerEvent(const PlayerEvent* event) override {
    // Held through the forwarded call, so Detach waits for a report in progress and no later one
    // can reach the controller.
    std::lock_guard<std::mutex> hold(lock);
    if (owner) return owner->OnPlayerEvent(event);
    // Once detached, the listener itself posts the closing reply that OnPlayerEvent would have
    // posted.
    if (event && event->type == kPlayerClosing && core) core->PostEvent(new PlayerEvent(kPlayerListenerClosed));
    return 0;
  }
  void Detach() {
    std::lock_guard<std::mutex> hold(lock);
    owner = nullptr;
  }
  std::mutex lock;
  PlayerController* owner;
  PlayerCore* core = nullptr;
};

namespace {

// A float count of seconds as whole seconds, truncated toward zero; what no
// int can hold counts as 0.
int32_t WholeSeconds(float seconds) {
  // 2147483520 is the largest float below 2^31; the next one up, 2147483648, would overflow the
  // cast. NaN and the infinities fail isfinite.
  if (!std::isfinite(seconds) || seconds >= 2147483520.0f || seconds <= -2147483520.0f) return 0;
  return static_cast<int32_t>(seconds);
}

}  // namespace

std::string BuildTrackList(const std::vector<std::string>& paths) {
  std::string list;
  for (const std::string& path : paths) {
    if (path.empty() || path.size() > PlayerController::kMaxPathLength) continue;
    // An embedded NUL would split one path into two list entries.
    if (path.find('\0') != std::string::npos) continue;
    // The 2 covers this path's NUL and the one that closes the list, so the result never exceeds
    // kMaxListBytes. A path that doesn't fit is skipped, yet a shorter one after it may still go
    // in.
    if (list.size() + path.size() + 2 > PlayerController::kMaxListBytes) continue;
    list += path;
    list += '\0';
  }
  if (!list.empty()) list += '\0';
  return list;
}

PlayerController* CreatePlayerController(char* trackList) {
  auto* controller = new (std::nothrow) PlayerController;
  if (controller && !controller->Start(trackList)) {
    delete controller;
    controller = nullptr;
  }
  // Reached on success and failure alike, so the caller must not touch trackList afterwards.
  delete[] trackList;  // the receiver owns the list
  return controller;
}

// Each object is stored in a member before the next step can fail, so after a false return the
// destructor frees whatever was made. engineRunning is still false then, which keeps the
// destructor from waiting for an engine that never started.
bool PlayerController::Start(const char* trackList) {
  context = new (std::nothrow) EngineContext;
  if (!context) return false;
  prefs = new (std::nothrow) RegistryPlayerPrefs;
  context->prefs = prefs;
  log = new (std::nothrow) EngineLog("quillmp3.log");
  context->log = log;
  if (!prefs || !log) return false;
  core = PlayerCore::Instance(context);
  if (!core) return false;
  doneSemaphore = new (std::nothrow) EngineSemaphore(0);
  if (!doneSemaphore) return false;
  core->SetQuitSemaphore(doneSemaphore);
  listener = new (std::nothrow) EngineListener(this);
  if (!listener) return false;
  // Set before StartEngine, because the listener needs it to answer a closing event after Detach.
  listener->core = core;
  // The engine sees its own part of the command line, not the saver's switches.
  const std::vector<char*>& arguments = ProcessEngineArguments();
  core->ParseCommandLine(static_cast<int32_t>(arguments.size()),
                         const_cast<char**>(arguments.data()));
  engineRunning = core->StartEngine(trackList, listener);
  return engineRunning;
}

PlayerController::~PlayerController() {
  bool answered = true;
  if (core && engineRunning) {
    PostCommand(kPlayerQuit);
    answered = doneSemaphore->WaitFor(teardownWaitMs.load());
  }
  lastTeardownTimedOut = !answered;
  if (!answered) {
    // The engine is stuck; the objects it uses stay with it until the process ends.
    listener->Detach();
    return;
  }
  // The core goes first, while the listener, log and prefs it was given still exist.
  delete core;  // its event thread has ended or ends at once
  core = nullptr;
  delete listener;
  delete log;
  delete prefs;
  if (context) {
    context->log = nullptr;
    context->prefs = nullptr;
  }
  delete context;
}

void PlayerController::WaitDone() {
  if (doneSemaphore) doneSemaphore->Wait();
}

void PlayerController::SignalDone() {
  if (doneSemaphore) doneSemaphore->Signal();
}

int32_t PlayerController::PostCommand(int32_t type) {
  if (!core) return kError_BadParameter;
  return core->PostEvent(new PlayerEvent(type));
}

int32_t PlayerController::Stop() { return PostCommand(kPlayerStop); }
int32_t PlayerController::Pause() { return PostCommand(kPlayerPause); }
int32_t PlayerController::Next() { return PostCommand(kPlayerNext); }
int32_t PlayerController::Previous() { return PostCommand(kPlayerPrevious); }
int32_t PlayerController::Play() { return PostCommand(kPlayerPlay); }

void PlayerController::OpenFiles(plat::WindowHandle owner) {
  plat::FileChooserOptions options;
  options.title = "Open Audio File";
  options.filters = {{"MPEG Audio Streams (.mp1, .mp2, .mp3, .mpp)", "*.mp1;*.mp2;*.mp3;*.mpp"},
                     {"All Files (*.*)", "*.*"}};
  options.filterIndex = 0;
  options.defaultExtension = "MP*";
  options.multiSelect = true;
  std::vector<std::string> paths;
  if (!plat::ChooseOpenFiles(owner, options, &paths)) return;
  const std::string list = BuildTrackList(paths);
  // Nothing that the engine could take: the list stays as it was.
  if (list.empty() || !core) return;
  // c_str() points at the whole list, inner NULs included; the double NUL marks its end, not the
  // first one.
  core->ReplaceTracksAndPlay(list.c_str(), true);
}

void PlayerController::GetStatus(PlayerStatus* out) {
  if (!out) return;
  std::lock_guard<std::mutex> hold(statusLock);
  // trackCount and totalFrames change only together with a raised generation, so a match means
  // just the position can be stale. A caller holding generation 3 gets the full record, title
  // included, once a track report makes it 4.
  if (out->trackCount == status.trackCount && out->totalFrames == status.totalFrames &&
      out->generation == status.generation) {
    out->posHours = status.posHours;
    out->posMinutes = status.posMinutes;
    out->posSeconds = status.posSeconds;
    out->posTotalSeconds = status.posTotalSeconds;
    return;
  }
  *out = status;
}

int32_t PlayerController::OnPlayerEvent(const PlayerEvent* event) {
  if (!event) return 0;
  switch (event->type) {
    case kPlayerClosing:
      PostCommand(kPlayerListenerClosed);
      break;
    case kPlayerTrackInfo: {
      const auto* info = static_cast<const TrackInfoEvent*>(event);
      // For 3725.8 seconds, total is 3725: 1 hour, 62 - 60 = 2 minutes and 3725 - 62 * 60 = 5
      // seconds.
      const int32_t total = WholeSeconds(info->totalSeconds);
      std::lock_guard<std::mutex> hold(statusLock);
      status.lengthTotalSeconds = total;
      status.lengthHours = total / 3600;
      status.lengthMinutes = total / 60 - status.lengthHours * 60;
      status.lengthSeconds = total - (total / 60) * 60;
      status.trackCount = info->trackCount;
      status.trackNumber = info->trackNumber;
      // The search stops at the array's size, so a url without a terminator is not overrun; at
      // most 259 bytes are kept, leaving room for the NUL.
      const size_t n = strnlen(info->url, sizeof info->url);
      const size_t kept = n < PlayerStatus::kTitleSize - 1 ? n : PlayerStatus::kTitleSize - 1;
      memcpy(status.title, info->url, kept);
      status.title[kept] = '\0';
      ++status.generation;
      break;
    }
    case kPlayerTime: {
      const auto* time = static_cast<const PlayTimeEvent*>(event);
      // generation stays as it is here, so frequent time reports don't make GetStatus copy the
      // whole record.
      std::lock_guard<std::mutex> hold(statusLock);
      status.posHours = time->hours;
      status.posMinutes = time->minutes;
      status.posSeconds = time->seconds;
      status.posTotalSeconds = time->totalSeconds;
      break;
    }
    case kPlayerMpegParams: {
      const auto* params = static_cast<const MpegParamsEvent*>(event);
      std::lock_guard<std::mutex> hold(statusLock);
      status.totalFrames = params->totalFrames;
      status.secondsPerFrame = params->secondsPerFrame;
      // The frame total arrives apart from the track report, so it needs its own raise for callers
      // to pick up secondsPerFrame too.
      ++status.generation;
      break;
    }
    default:
      break;
  }
  return 0;
}
