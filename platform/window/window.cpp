// Window classes and windows over SDL.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/window/native_window.h"
#include "platform/window/window_local.h"

namespace plat {

// Keeps the table of window classes and the list of windows, and maps each window onto an SDL
// window. Both live in one shared state object that the functions reach through Layer(). A class
// must be registered before a window of it can be created; creation starts SDL video on demand,
// then reports each step to the window's procedure through SendWindowMessage. Those handlers may
// call back into this code, even to destroy the window, so handles go through LiveWindow and
// liveness is checked again after messages.
LayerState& Layer() {
  static LayerState* state = new LayerState;  // outlives every static destructor that may post
  return *state;
}

// Gives class names their case-insensitive key: "Main" and "MAIN" both become "main", and null
// becomes an empty string. The cast to unsigned char is needed because std::tolower is undefined
// for negative values other than EOF.
std::string LowerCase(const char* text) {
  std::string out = text ? text : "";
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

namespace {

// A variable that is set but empty counts as not set.
bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

}  // namespace

bool DisplayAvailable() {
  return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY") || EnvSet("SDL_VIDEODRIVER");
}

// Safe to repeat: once video runs, it returns at the first test. The hints are set before
// SDL_InitSubSystem because SDL reads some of them only while starting up.
bool EnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  if (!DisplayAvailable()) {
    std::fprintf(stderr, "window: no video: no display (DISPLAY, WAYLAND_DISPLAY) and no SDL_VIDEODRIVER\n");
    return false;
  }
  // A saver window that minimises when it loses the focus would hide the scene.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // The click that gives a window the focus is also delivered as a mouse event.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // With "0" SDL keeps its own SIGINT and SIGTERM handlers, which turn those signals into a quit
  // event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "window: no video: %s\n", SDL_GetError());
    return false;
  }
  return true;
}

// Compares addresses before reading anything through the handle, so a stale pointer that is no
// longer in the list is never dereferenced. A listed window that has been destroyed also gives
// null.
WindowObject* LiveWindow(WindowHandle window) {
  if (!window) return nullptr;
  for (auto& w : Layer().windows)
    if (w.get() == window) return w->alive ? w.get() : nullptr;
  return nullptr;
}

WindowObject* WindowBySdlId(uint32_t id) {
  for (auto& w : Layer().windows)
    if (w->alive && w->sdl && w->sdlId == id) return w.get();
  return nullptr;
}

SDL_Window* NativeWindowOf(WindowHandle window) {
  WindowObject* w = LiveWindow(window);
  return w ? w->sdl : nullptr;
}

// ---- Desktop ---------------------------------------------------------------

static bool DesktopMode(SDL_DisplayMode* mode) {
  if (!EnsureVideo()) return false;
  return SDL_GetDesktopDisplayMode(0, mode) == 0;
}

int DesktopWidth() {
  SDL_DisplayMode mode;
  return DesktopMode(&mode) ? mode.w : 0;
}

int DesktopHeight() {
  SDL_DisplayMode mode;
  return DesktopMode(&mode) ? mode.h : 0;
}

// 0 means the desktop mode could not be read. An unknown pixel format has 0 bits and is reported
// as 32, like a 24-bit one.
int DesktopBitsPerPixel() {
  SDL_DisplayMode mode;
  if (!DesktopMode(&mode)) return 0;
  int bits = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
  if (bits == 24 || (bits == 0 && mode.format == SDL_PIXELFORMAT_UNKNOWN)) bits = 32;
  return bits;
}

// The largest tracking size is the desktop plus 12, so a 1920 wide desktop gives 1932. Unlisted
// indexes give 0.
int SystemMetric(int index) {
  switch (index) {
    case SM_CXSCREEN: return DesktopWidth();
    case SM_CYSCREEN: return DesktopHeight();
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXMAXTRACK: return DesktopWidth() + 12;
    case SM_CYMAXTRACK: return DesktopHeight() + 12;
    default: return 0;
  }
}

// ---- Classes ---------------------------------------------------------------

bool RegisterWindowClass(const WindowClass& windowClass) {
  if (!windowClass.name || !*windowClass.name || !windowClass.proc) return false;
  std::string key = LowerCase(windowClass.name);
  auto& classes = Layer().classes;
  // A second registration under the same lower-cased name is refused and leaves the first record
  // as it was.
  if (classes.count(key)) return false;
  WindowClassRecord record;
  record.name = windowClass.name;
  record.style = windowClass.style;
  record.proc = windowClass.proc;
  record.backgroundColour = windowClass.backgroundColour;
  record.eraseBackground = windowClass.eraseBackground;
  record.cursor = windowClass.cursor;
  classes.emplace(key, record);
  return true;
}

// A null or empty name always fails, since registration accepts no empty name.
bool UnregisterWindowClass(const char* name) {
  std::string key = LowerCase(name);
  auto& layer = Layer();
  auto it = layer.classes.find(key);
  if (it == layer.classes.end()) return false;
  // Only live windows hold a class; destroyed ones still in the list do not block its removal.
  for (auto& w : layer.windows)
    if (w->alive && LowerCase(w->className.c_str()) == key) return false;
  layer.classes.erase(it);
  return true;
}

// ---- Windows ---------------------------------------------------------------

static void RefreshScreenArea(WindowObject* w) {
  if (!w->sdl) return;
  int x = 0, y = 0, width = 0, height = 0;
  SDL_GetWindowPosition(w->sdl, &x, &y);
  SDL_GetWindowSize(w->sdl, &width, &height);
  w->screenArea = Rect{x, y, x + width, y + height};
}

WindowHandle CreateProgramWindow(uint32_t exStyle, const char* className, const char* title,
                                 uint32_t style, int32_t x, int32_t y, int32_t width,
                                 int32_t height, WindowHandle parent, void* createParam) {
  auto& layer = Layer();
  auto cls = layer.classes.find(LowerCase(className));
  if (cls == layer.classes.end()) return nullptr;
  if (parent && !LiveWindow(parent)) return nullptr;
  if (!EnsureVideo()) return nullptr;

  // A default x still respects an explicit y: (CW_USEDEFAULT, 40) becomes (0, 40).
  if (x == CW_USEDEFAULT) x = 0, y = (y == CW_USEDEFAULT ? 0 : y);
  if (y == CW_USEDEFAULT) y = 0;
  // A default, zero or negative size becomes half the desktop, 960 for a width of 1920. The lower
  // bound of 1 covers a desktop size that could not be read.
  if (width == CW_USEDEFAULT || width <= 0) width = std::max(1, DesktopWidth() / 2);
  if (height == CW_USEDEFAULT || height <= 0) height = std::max(1, DesktopHeight() / 2);

  auto object = std::make_unique<WindowObject>();
  WindowObject* w = object.get();
  // The class settings are copied into the window, so messages and painting need no lookup of the
  // class record.
  w->className = cls->second.name;
  w->proc = cls->second.proc;
  w->classStyle = cls->second.style;
  w->backgroundColour = cls->second.backgroundColour;
  w->eraseBackground = cls->second.eraseBackground;
  w->style = style;
  w->exStyle = exStyle;
  w->createParam = createParam;
  w->number = layer.nextNumber++;

  // Always created hidden; showing comes after WM_CREATE as the message order expects.
  uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
  if (exStyle & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
  w->sdl = SDL_CreateWindow(title ? title : "", x, y, width, height, flags);
  if (!w->sdl) {
    std::fprintf(stderr, "window: cannot create a window: %s\n", SDL_GetError());
    return nullptr;
  }
  w->sdlId = SDL_GetWindowID(w->sdl);
  w->screenArea = Rect{x, y, x + width, y + height};
  // The window joins the list before WM_CREATE, so that LiveWindow accepts its handle inside the
  // handler. Moving the unique_ptr leaves w pointing at the same object.
  layer.windows.push_back(std::move(object));
  {
    std::lock_guard<std::mutex> lock(layer.queueLock);
    layer.liveSet.insert(w);
  }

  // A refused creation goes through the normal destruction, so the procedure also receives
  // WM_DESTROY.
  if (SendWindowMessage(w, WM_CREATE, 0, reinterpret_cast<LParam>(&w->createParam)) == -1) {
    DestroyProgramWindow(w);
    return nullptr;
  }
  // The WM_CREATE handler may have destroyed the window, and the messages sent while showing it
  // may do so too, hence the two tests of alive.
  if (w->alive && (style & WS_VISIBLE)) ShowProgramWindow(w, SW_SHOWNORMAL);
  return w->alive ? w : nullptr;
}

bool DestroyProgramWindow(WindowHandle window) {
  WindowObject* w = LiveWindow(window);
  if (!w || w->destroying) return false;
  // Set before WM_DESTROY so that a handler calling this function again gets false instead of
  // recursing. The window is still alive during the message, so its handle and user data keep
  // working there.
  w->destroying = true;
  SendWindowMessage(w, WM_DESTROY, 0, 0);
  w->alive = false;
  w->timers.clear();
  ForgetWindowInput(w);
  {
    auto& layer = Layer();
    // Liveness and queued messages change under one lock, so a thread holding queueLock never sees
    // the window gone from liveSet with its messages still queued.
    std::lock_guard<std::mutex> lock(layer.queueLock);
    layer.liveSet.erase(w);
    auto& q = layer.posted;
    q.erase(std::remove_if(q.begin(), q.end(), [w](const QueuedMessage& q) { return q.message.window == w; }),
            q.end());
  }
  if (w->sdl) SDL_DestroyWindow(w->sdl);
  // Cleared because the object stays in the list here, and other functions test this pointer
  // before calling SDL.
  w->sdl = nullptr;
  return true;
}

// Returns whether the window was visible before, not whether the call succeeded: a first show
// gives false. Showing a visible window or hiding a hidden one sends nothing.
bool ShowProgramWindow(WindowHandle window, int command) {
  WindowObject* w = LiveWindow(window);
  if (!w) return false;
  bool wasVisible = w->visible;
  if (command == SW_HIDE) {
    if (!wasVisible) return false;
    SendWindowMessage(w, WM_SHOWWINDOW, 0, 0);
    w->visible = false;
    w->style &= ~WS_VISIBLE;
    if (w->sdl) SDL_HideWindow(w->sdl);
    return true;
  }
  if (!wasVisible) {
    MinMaxInfo limits;
    SendWindowMessage(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LParam>(&limits));
    // The limits start at zero, so a handler that leaves them alone sets no minimum; both
    // dimensions must be positive to apply.
    if (w->sdl && limits.minTrackSize.x > 0 && limits.minTrackSize.y > 0)
      SDL_SetWindowMinimumSize(w->sdl, limits.minTrackSize.x, limits.minTrackSize.y);
    SendWindowMessage(w, WM_SHOWWINDOW, 1, 0);
    w->visible = true;
    w->style |= WS_VISIBLE;
    if (w->sdl) {
      SDL_ShowWindow(w->sdl);
      SDL_RaiseWindow(w->sdl);
    }
    // Reads the real geometry back from SDL, since the window manager may have changed the
    // requested one, before WM_SIZE and WM_MOVE report it.
    RefreshScreenArea(w);
    SendWindowMessage(w, WM_SIZE, SIZE_RESTORED,
                      MakeLParam(w->screenArea.Width(), w->screenArea.Height()));
    SendWindowMessage(w, WM_MOVE, 0, MakeLParam(w->screenArea.left, w->screenArea.top));
    InvalidateWindow(w, nullptr, true);
  }
  return wasVisible;
}

void UpdateProgramWindow(WindowHandle window) {
  WindowObject* w = LiveWindow(window);
  if (w && w->invalid) SendWindowMessage(w, WM_PAINT, 0, 0);
}

bool IsWindowAlive(WindowHandle window) { return LiveWindow(window) != nullptr; }

Rect GetClientArea(WindowHandle window) {
  WindowObject* w = LiveWindow(window);
  if (!w) return Rect{};
  RefreshScreenArea(w);
  return Rect{0, 0, w->screenArea.Width(), w->screenArea.Height()};
}

Rect GetWindowArea(WindowHandle window) {
  WindowObject* w = LiveWindow(window);
  if (!w) return Rect{};
  RefreshScreenArea(w);
  return w->screenArea;
}

// A dead handle gives an empty area at the origin, so the point comes back unchanged;
// ScreenToClient does the same.
Point ClientToScreen(WindowHandle window, Point point) {
  Rect area = GetWindowArea(window);
  return Point{point.x + area.left, point.y + area.top};
}

Point ScreenToClient(WindowHandle window, Point point) {
  Rect area = GetWindowArea(window);
  return Point{point.x - area.left, point.y - area.top};
}

bool AdjustWindowArea(Rect* area, uint32_t, bool, uint32_t) {
  // Windows of this layer have no frame and no menu bar: the window area is the client area.
  return area != nullptr;
}

void* WindowCreateParam(WindowHandle window) {
  WindowObject* w = LiveWindow(window);
  return w ? w->createParam : nullptr;
}

uint32_t WindowStyle(WindowHandle window) {
  WindowObject* w = LiveWindow(window);
  return w ? w->style : 0;
}

uint32_t WindowExStyle(WindowHandle window) {
  WindowObject* w = LiveWindow(window);
  return w ? w->exStyle : 0;
}

intptr_t GetWindowUserData(WindowHandle window) {
  WindowObject* w = LiveWindow(window);
  return w ? w->userData : 0;
}

intptr_t SetWindowUserData(WindowHandle window, intptr_t value) {
  WindowObject* w = LiveWindow(window);
  if (!w) return 0;
  intptr_t old = w->userData;
  w->userData = value;
  return old;
}

uint32_t WindowNumber(WindowHandle window) {
  WindowObject* w = LiveWindow(window);
  return w ? w->number : 0;
}

// The parameter is 64 bits wide, so a number too large for a window number matches nothing instead
// of being cut down to another window's.
WindowHandle WindowFromNumber(uint64_t number) {
  if (number == 0) return nullptr;
  for (auto& w : Layer().windows)
    if (w->alive && w->number == number) return w.get();
  return nullptr;
}

WindowHandle ForegroundWindow() {
  for (auto& w : Layer().windows)
    if (w->alive && w->hasFocus) return w.get();
  return nullptr;
}

// True means the request was passed to SDL; hasFocus, which ForegroundWindow reads, is not changed
// here.
bool SetForegroundWindow(WindowHandle window) {
  WindowObject* w = LiveWindow(window);
  if (!w || !w->sdl) return false;
  SDL_RaiseWindow(w->sdl);
  return true;
}

}  // namespace plat
