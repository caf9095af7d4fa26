// mp3play [--shuffle] [--repeat none|one|all] [--plugins DIR] FILE...
// Plays the files one after another through the music engine and prints
// what its listeners hear. Ends at the end of the list (with repeat none, the
// default), on Ctrl-C or on the command quit. The sound goes to the system's
// default device; ALSOFT_CONF can point it at a wave-file writer for checks
// without a card.
//
// Commands on standard input, one a line, act as the scene's buttons do:
// play, pause, stop, next, previous, quit, and seek SECONDS (from the start
// of the track playing). The end of the input ends no playing.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "player/engine_errors.h"
#include "player/player_core.h"
#include "player/player_prefs.h"
#include "player/track_list.h"

namespace {

class MemoryPrefs : public PlayerPrefs {
 public:
  int32_t Commit() override { return 0; }
  PlayerPrefs* OpenComponentPrefs(const char*) override { return new MemoryPrefs; }
  int32_t GetString(const char* name, char* buffer, uint32_t* size) override {
    auto it = values.find(name);
    if (it == values.end()) return kError_NoPreferenceValue;
    if (it->second.size() + 1 > *size) {
      *size = static_cast<uint32_t>(it->second.size() + 1);
      return kError_BufferTooSmall;
    }
    memcpy(buffer, it->second.c_str(), it->second.size() + 1);
    return kError_Success;
  }
  int32_t SetString(const char* name, const char* value) override {
    values[name] = value;
    return kError_Success;
  }
  int32_t Reserved() override { return 0; }
  std::map<std::string, std::string> values;
};

EngineSemaphore* gDone = nullptr;
PlayerCore* gCore = nullptr;
std::mutex gCommandLock;  // over gCore and gSecondsPerFrame for the command reader
float gSecondsPerFrame = 0;

class PrintingListener : public PlayerListener {
 public:
  int32_t OnPlayerEvent(const PlayerEvent* e) override {
    switch (e->type) {
      case kPlayerTrackInfo: {
        auto* info = static_cast<const TrackInfoEvent*>(e);
        fprintf(stderr, "track %d/%d %s (%.1f s)\n", info->trackNumber, info->trackCount,
                info->url, info->totalSeconds);
        break;
      }
      case kPlayerMpegParams: {
        auto* p = static_cast<const MpegParamsEvent*>(e);
        fprintf(stderr, "  MPEG-%d layer %d, %d Hz, %d kbit/s, %d channel(s), %d frames\n",
                p->mpegVersion, p->layer, p->sampleRate, p->bitrate / 1000, p->channels,
                p->totalFrames);
        std::lock_guard<std::mutex> hold(gCommandLock);
        gSecondsPerFrame = p->secondsPerFrame;
        break;
      }
      case kPlayerErrorText:
      case kPlayerStatusText:
        fprintf(stderr, "  %s\n", static_cast<const TextEvent*>(e)->text.c_str());
        break;
      case kPlayerTime: {
        auto* t = static_cast<const PlayTimeEvent*>(e);
        if (t->seconds != lastSecond) fprintf(stderr, "\r  %02d:%02d", t->minutes, t->seconds);
        lastSecond = t->seconds;
        break;
      }
      case kPlayerTrackEnded: fprintf(stderr, "\n  ended\n"); break;
      case kPlayerPlaying: fprintf(stderr, "  playing\n"); break;
      case kPlayerPaused: fprintf(stderr, "  paused\n"); break;
      case kPlayerStopped: fprintf(stderr, "  stopped\n"); break;
      case kPlayerListEnded:
        fprintf(stderr, "list ended\n");
        gCore->PostEvent(new PlayerEvent(kPlayerQuit));
        break;
      case kPlayerClosing:
        gCore->PostEvent(new PlayerEvent(kPlayerListenerClosed));
        break;
      default: break;
    }
    return 0;
  }
  int lastSecond = -1;
};

// Posts what a command line asks for; false for a line it does not know.
bool Command(const std::string& line) {
  static const std::map<std::string, int32_t> kPlain = {
      {"play", kPlayerPlay}, {"pause", kPlayerPause}, {"stop", kPlayerStop},
      {"next", kPlayerNext}, {"previous", kPlayerPrevious}, {"quit", kPlayerQuit}};
  std::lock_guard<std::mutex> hold(gCommandLock);
  if (!gCore) return true;
  auto plain = kPlain.find(line);
  if (plain != kPlain.end()) {
    gCore->PostEvent(new PlayerEvent(plain->second));
    return true;
  }
  if (line.rfind("seek ", 0) == 0) {
    char* end = nullptr;
    const double seconds = strtod(line.c_str() + 5, &end);
    if (end == line.c_str() + 5 || *end != '\0' || !(seconds >= 0) || seconds > 1e6) return false;
    if (gSecondsPerFrame <= 0) return true;  // no track has told its timing yet
    gCore->PostEvent(new SeekEvent(static_cast<int32_t>(seconds / gSecondsPerFrame)));
    return true;
  }
  return line.empty();
}

void ReadCommands() {
  std::string line;
  while (std::getline(std::cin, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!Command(line)) fprintf(stderr, "mp3play: unknown command: %s\n", line.c_str());
  }
}

void OnSignal(int) {
  if (gCore) gCore->PostEvent(new PlayerEvent(kPlayerQuit));
}

int Usage() {
  fprintf(stderr, "usage: mp3play [--shuffle] [--repeat none|one|all] [--plugins DIR] FILE...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  MemoryPrefs prefs;
  RepeatMode repeat = kRepeatNone;
  bool shuffle = false;
  std::string list;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--shuffle") {
      shuffle = true;
    } else if (a == "--repeat" && i + 1 < argc) {
      std::string m = argv[++i];
      repeat = m == "one" ? kRepeatOne : m == "all" ? kRepeatAll : kRepeatNone;
    } else if (a == "--plugins" && i + 1 < argc) {
      prefs.values["InstallDirectory"] = argv[++i];
    } else if (a.rfind("--", 0) == 0) {
      return Usage();
    } else {
      list += a;
      list.push_back('\0');
    }
  }
  if (list.empty()) return Usage();
  list.push_back('\0');
  EngineContext context;
  context.prefs = &prefs;
  PlayerCore* core = PlayerCore::Instance(&context);
  gCore = core;
  EngineSemaphore* done = new EngineSemaphore(0);
  core->SetQuitSemaphore(done);
  gDone = done;
  core->trackListForTests()->SetRepeat(repeat);
  if (shuffle) core->trackListForTests()->SetShuffle(true);
  PrintingListener listener;
  std::signal(SIGINT, OnSignal);
  if (!core->StartEngine(list.c_str(), &listener)) {
    fprintf(stderr, "mp3play: the engine did not start\n");
    delete core;
    return 1;
  }
  core->PostEvent(new PlayerEvent(kPlayerPlay));
  // The reader may wait on the input for ever; the process's end ends it.
  std::thread(ReadCommands).detach();
  done->Wait();
  {
    std::lock_guard<std::mutex> hold(gCommandLock);
    gCore = nullptr;
  }
  delete core;
  return 0;
}
