#pragma once
// Shared state of the window layer's own files. Everything but the posted-message
// queue belongs to the window thread; the queue is also filled by other threads.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/window/window.h"

namespace plat {

struct WindowTimer {
  uintptr_t id = 0;
  uint32_t interval = 0;
  uint32_t due = 0;
};

struct WindowObject {
  std::string className;
  WindowProc proc = nullptr;
  uint32_t classStyle = 0;
  uint32_t backgroundColour = 0xFF000000;
  bool eraseBackground = true;
  uint32_t style = 0, exStyle = 0;
  uint32_t number = 0;
  SDL_Window* sdl = nullptr;
  uint32_t sdlId = 0;
  void* createParam = nullptr;
  intptr_t userData = 0;
  bool alive = true;
  bool destroying = false;
  bool visible = false;
  bool invalid = false;
  bool eraseWanted = false;
  Rect invalidArea;
  Rect screenArea;  // position and size on the desktop
  bool hasFocus = false;
  std::vector<WindowTimer> timers;
};

struct WindowClassRecord {
  std::string name;
  uint32_t style = 0;
  WindowProc proc = nullptr;
  uint32_t backgroundColour = 0;
  bool eraseBackground = true;
  CursorHandle cursor = nullptr;
};

// The keyboard as it was when an input message was made; taking the message makes
// it the state KeyState answers, so polling agrees with the message being handled.
using KeySnapshot = std::array<uint8_t, 256>;

struct QueuedMessage {
  Message message;
  std::shared_ptr<const KeySnapshot> keys;  // input messages only
};

struct LayerState {
  std::mutex queueLock;  // guards `posted`, `quitPending`, `quitCode`, `liveSet`
  std::deque<QueuedMessage> posted;
  std::set<WindowObject*> liveSet;  // lets other threads' posts refuse dead windows
  bool quitPending = false;
  int quitCode = 0;

  // Window thread only.
  std::vector<std::unique_ptr<WindowObject>> windows;  // kept after destruction: handles stay comparable
  std::map<std::string, WindowClassRecord> classes;    // key: lower-case name
  uint32_t nextNumber = 1;
  WindowFillHook fillHook = nullptr;
};

LayerState& Layer();
// Starts SDL's video part once (answers false when no video driver works).
bool EnsureVideo();
// The window behind a handle while it lives, or null.
WindowObject* LiveWindow(WindowHandle window);
// Live window by SDL id, or null.
WindowObject* WindowBySdlId(uint32_t id);
std::string LowerCase(const char* text);

// Reads SDL's events and turns them into queued messages (sdl_events.cpp).
void PumpBackendEvents();
// Called when a window goes away so the input side forgets it.
void ForgetWindowInput(WindowObject* window);
// Layer-wide input state kept by the translation (sdl_events.cpp).
uint32_t CurrentMouseFlags();

// Appends to the posted queue under its lock.
void QueueMessage(const Message& message, std::shared_ptr<const KeySnapshot> keys = nullptr);
void ApplyKeySnapshot(const KeySnapshot& keys);

}  // namespace plat
