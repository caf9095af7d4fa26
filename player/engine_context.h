#pragma once
#include <cstdint>

class PlayerEvent;
class PlayerPrefs;
class EngineLog;
class PropertyTable;
class TrackList;
class PlayerCore;
class PropertyValue;

// Where engine objects post their events (the player core). Posting hands the
// event over.
class EventTarget {
 public:
  virtual int32_t PostEvent(PlayerEvent* event) = 0;
  virtual ~EventTarget() = default;
};

// Told when a watched property changes.
class PropertyWatcher {
 public:
  virtual int32_t OnPropertyChanged(const char* name, const PropertyValue& value) = 0;
  virtual ~PropertyWatcher() = default;
};

// Named runtime values. Get hands out a copy the caller owns; Set takes over
// the value given.
class PropertyAccess {
 public:
  virtual int32_t Get(const char* name, PropertyValue** value) = 0;
  virtual int32_t Set(const char* name, PropertyValue* value) = 0;
  virtual int32_t AddWatcher(const char* name, PropertyWatcher* watcher) = 0;
  virtual int32_t RemoveWatcher(const char* name, PropertyWatcher* watcher) = 0;
  virtual ~PropertyAccess() = default;
};

// A user interface that receives the engine's news; it gets each event only
// for the call and must not keep, change or delete it.
class PlayerListener {
 public:
  virtual int32_t OnPlayerEvent(const PlayerEvent* event) = 0;
  virtual int32_t Reserved() { return 0; }
  virtual ~PlayerListener() = default;
};

// Shared by every engine object; the controller makes it, the core fills it.
struct EngineContext {
  int32_t flags = 1;
  PlayerPrefs* prefs = nullptr;
  EngineLog* log = nullptr;
  PropertyTable* properties = nullptr;
  TrackList* trackList = nullptr;
  EventTarget* eventTarget = nullptr;
  PlayerCore* core = nullptr;
  int32_t argc = 0;
  char** argv = nullptr;
  uint32_t optionBits = 0;
};
