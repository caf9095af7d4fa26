// The message queue: posted messages, WM_QUIT, WM_PAINT for invalid windows and
// due timers, peeked in that order; dispatch to the window procedure and the
// default handling.
#include <algorithm>

#include "platform/window/window_local.h"

namespace plat {

// Gathers messages from three sources and hands them to window procedures. Posted messages sit in
// one list guarded by queueLock, as do the quit fields; WM_PAINT and WM_TIMER are never stored
// there by this code but made on demand from each window's invalid flag and timer list. A peek
// first pumps SDL, which may add to the list, then asks the sources in turn. Dispatch looks the
// window up again, since it may have gone since the message was taken. A range of 0 to 0 means no
// range filter.
static bool InRange(uint32_t message, uint32_t first, uint32_t last) {
  if (first == 0 && last == 0) return true;
  return message >= first && message <= last;
}

// The key snapshot travels with the message, so that KeyState can later show the keyboard as it
// was at this input, not as it is when the program gets round to it.
void QueueMessage(const Message& message, std::shared_ptr<const KeySnapshot> keys) {
  auto& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.queueLock);
  layer.posted.push_back(QueuedMessage{message, std::move(keys)});
}

LResult SendWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  WindowObject* w = LiveWindow(window);
  if (!w || !w->proc) return 0;
  return w->proc(w, message, wParam, lParam);
}

bool PostWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  // Liveness is checked again when the message is taken; a window may go away meanwhile.
  auto& layer = Layer();
  Message m;
  m.window = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = SDL_GetTicks();
  std::lock_guard<std::mutex> lock(layer.queueLock);
  // A null window is allowed and makes a message for no window in particular; liveSet is read
  // under the same lock as the push.
  if (window && !layer.liveSet.count(window)) return false;
  layer.posted.push_back(QueuedMessage{m, nullptr});
  return true;
}

void PostQuit(int exitCode) {
  auto& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.queueLock);
  // Quit is a flag, not a list entry: a second call before it is taken only replaces the exit
  // code, and one WM_QUIT comes out.
  layer.quitPending = true;
  layer.quitCode = exitCode;
}

static bool TakePosted(Message* out, WindowHandle filter, uint32_t first, uint32_t last,
                       bool remove) {
  auto& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.queueLock);
  auto& q = layer.posted;
  for (auto it = q.begin(); it != q.end();) {
    const Message& m = it->message;
    // Stale messages are dropped even by a peek that removes nothing and whatever its filter.
    // LiveWindow runs with queueLock held here, so it must not lock that mutex itself.
    if (m.window && !LiveWindow(m.window)) {  // its window is gone
      it = q.erase(it);
      continue;
    }
    bool windowMatches = !filter || m.window == filter;
    if (windowMatches && InRange(m.message, first, last)) {
      *out = m;
      // Only removal moves KeyState forward; a mere look leaves it alone, and so do messages from
      // PostWindowMessage, which carry no snapshot.
      if (remove) {
        if (it->keys) ApplyKeySnapshot(*it->keys);
        q.erase(it);
      }
      return true;
    }
    ++it;
  }
  // Reached only when no posted message matched, so work already queued comes before the quit. A
  // window filter hides the quit altogether.
  if (!filter && layer.quitPending && InRange(WM_QUIT, first, last)) {
    *out = Message{};
    out->message = WM_QUIT;
    // Going through the signed type keeps a negative exit code intact when the wider value is cast
    // back.
    out->wParam = static_cast<WParam>(static_cast<intptr_t>(layer.quitCode));
    out->time = SDL_GetTicks();
    if (remove) layer.quitPending = false;
    return true;
  }
  return false;
}

static bool TakePaint(Message* out, WindowHandle filter, uint32_t first, uint32_t last) {
  if (!InRange(WM_PAINT, first, last)) return false;
  for (auto& w : Layer().windows) {
    // The flag is not cleared here, so the same WM_PAINT is offered again until something
    // validates the window; a hidden window keeps its flag and waits.
    if (!w->alive || !w->invalid || !w->visible) continue;
    if (filter && filter != w.get()) continue;
    *out = Message{};
    out->window = w.get();
    out->message = WM_PAINT;
    out->time = SDL_GetTicks();
    return true;
  }
  return false;
}

static bool TakeTimer(Message* out, WindowHandle filter, uint32_t first, uint32_t last,
                      bool remove) {
  if (!InRange(WM_TIMER, first, last)) return false;
  uint32_t now = SDL_GetTicks();
  for (auto& w : Layer().windows) {
    if (!w->alive || (filter && filter != w.get())) continue;
    for (auto& t : w->timers) {
      // Wraparound-safe "due <= now".
      if (static_cast<int32_t>(now - t.due) < 0) continue;
      *out = Message{};
      out->window = w.get();
      out->message = WM_TIMER;
      out->wParam = t.id;
      out->time = now;
      // The next tick counts from now, so missed ticks merge: with interval 100 and due 1000,
      // taking it at 1350 gives one message and a new due time of 1450. A peek without removal
      // leaves the timer due.
      if (remove) t.due = now + t.interval;
      return true;
    }
  }
  return false;
}

bool PeekQueueMessage(Message* out, WindowHandle filter, uint32_t first, uint32_t last,
                      uint32_t flags) {
  if (!out) return false;
  PumpBackendEvents();
  bool remove = (flags & PM_REMOVE) != 0;
  Message m;
  // Short-circuiting sets the priority: while posted messages match, neither paints nor timers are
  // reached.
  if (!TakePosted(&m, filter, first, last, remove) && !TakePaint(&m, filter, first, last) &&
      !TakeTimer(&m, filter, first, last, remove))
    return false;
  Point cursor = CursorPosition();
  // The position is the latest known one at the time of the peek, not where the pointer was when
  // the message was queued.
  m.pt = cursor;
  *out = m;
  return true;
}

bool GetQueueMessage(Message* out, WindowHandle filter, uint32_t first, uint32_t last) {
  while (!PeekQueueMessage(out, filter, first, last, PM_REMOVE)) {
    // A null event leaves SDL's event queued for the next pump. The 10 ms limit is what lets due
    // timers and messages posted from other threads be noticed without any SDL event.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_WaitEventTimeout(nullptr, 10);
    else SDL_Delay(10);
  }
  return out->message != WM_QUIT;
}

LResult DispatchQueueMessage(const Message& message) {
  WindowObject* w = LiveWindow(message.window);
  if (!w) return 0;
  // The procedure may destroy its own window, hence the second liveness check before w is touched
  // again.
  LResult result = SendWindowMessage(w, message.message, message.wParam, message.lParam);
  // A procedure that never validates would get WM_PAINT forever.
  if (message.message == WM_PAINT && LiveWindow(message.window)) ValidateWindow(w);
  return result;
}

LResult DefaultWindowProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  WindowObject* w = LiveWindow(window);
  if (!w) return 0;
  switch (message) {
    case WM_CLOSE:
      DestroyProgramWindow(w);
      return 0;
    case WM_PAINT: {
      PaintContext paint = BeginWindowPaint(w);
      EndWindowPaint(w, paint);
      return 0;
    }
    case WM_ERASEBKGND:
      if (!w->eraseBackground) return 0;
      FillWindowArea(w, GetClientArea(w), w->backgroundColour);
      return 1;
    case WM_SYSCOMMAND:
      // The low four bits are masked off before the comparison, so they do not affect which
      // command is recognised.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendWindowMessage(w, WM_CLOSE, 0, 0);
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 travels as WM_SYSCOMMAND, then WM_CLOSE, each through the window's own procedure,
      // which can stop the close at either step.
      if (wParam == VK_F4 && (static_cast<uint32_t>(lParam) & kKeyContextAlt))
        SendWindowMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SETCURSOR: {
      auto cls = Layer().classes.find(LowerCase(w->className.c_str()));
      if (cls != Layer().classes.end() && cls->second.cursor) {
        SetCursor(cls->second.cursor);
        return 1;
      }
      return 0;
    }
    case WM_ACTIVATE:
      if (LowWord(wParam) != WA_INACTIVE) SendWindowMessage(w, WM_SETFOCUS, 0, 0);
      return 0;
    default:
      (void)lParam;
      return 0;
  }
}

// ---- Painting --------------------------------------------------------------

static Rect Union(const Rect& a, const Rect& b) {
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

bool InvalidateWindow(WindowHandle window, const Rect* area, bool erase) {
  WindowObject* w = LiveWindow(window);
  if (!w) return false;
  Rect client = GetClientArea(w);
  Rect add = area ? *area : client;
  // The old area counts only while the window is invalid; otherwise the new one replaces it.
  w->invalidArea = w->invalid ? Union(w->invalidArea, add) : add;
  w->invalid = true;
  w->eraseWanted = w->eraseWanted || erase;
  return true;
}

bool ValidateWindow(WindowHandle window) {
  WindowObject* w = LiveWindow(window);
  if (!w) return false;
  w->invalid = false;
  w->eraseWanted = false;
  w->invalidArea = Rect{};
  return true;
}

bool IsWindowInvalid(WindowHandle window) {
  WindowObject* w = LiveWindow(window);
  return w && w->invalid;
}

PaintContext BeginWindowPaint(WindowHandle window) {
  PaintContext paint;
  WindowObject* w = LiveWindow(window);
  if (!w) return paint;
  paint.window = w;
  paint.area = w->invalid ? w->invalidArea : Rect{};
  // Area and erase wish are read before ValidateWindow clears them. Validating before
  // WM_ERASEBKGND lets an invalidation made by that handler survive.
  bool erase = w->eraseWanted;
  ValidateWindow(w);
  if (erase) paint.erased = SendWindowMessage(w, WM_ERASEBKGND, 0, 0) != 0;
  return paint;
}

void EndWindowPaint(WindowHandle, const PaintContext&) {}

void SetWindowFillHook(WindowFillHook hook) { Layer().fillHook = hook; }

bool FillWindowArea(WindowHandle window, const Rect& area, uint32_t colour) {
  WindowObject* w = LiveWindow(window);
  if (!w) return false;
  if (Layer().fillHook) return Layer().fillHook(w, area, colour);
  // Without a graphics layer on the window there is nothing to draw with: an OpenGL
  // window's own background is left as the backend shows it.
  return false;
}

// ---- Timers ----------------------------------------------------------------

bool SetWindowTimer(WindowHandle window, uintptr_t id, uint32_t intervalMs) {
  WindowObject* w = LiveWindow(window);
  if (!w) return false;
  intervalMs = std::max<uint32_t>(intervalMs, 10);
  uint32_t due = SDL_GetTicks() + intervalMs;
  // Setting an id that exists restarts that timer instead of adding a second one.
  for (auto& t : w->timers) {
    if (t.id == id) {
      t.interval = intervalMs;
      t.due = due;
      return true;
    }
  }
  w->timers.push_back(WindowTimer{id, intervalMs, due});
  return true;
}

bool KillWindowTimer(WindowHandle window, uintptr_t id) {
  WindowObject* w = LiveWindow(window);
  if (!w) return false;
  auto it = std::find_if(w->timers.begin(), w->timers.end(),
                         [id](const WindowTimer& t) { return t.id == id; });
  if (it == w->timers.end()) return false;
  // Timer messages are built from this list on demand, so none made here is left waiting after the
  // removal.
  w->timers.erase(it);
  return true;
}

}  // namespace plat
