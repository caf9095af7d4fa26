#pragma once
// The window and its message queue, in the classic message-driven terms:
// message ids, virtual-key codes and MK_ flags carry their usual values.
#include <cstddef>
#include <cstdint>

namespace plat {

struct WindowObject;
using WindowHandle = WindowObject*;
using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;
using WindowProc = LResult (*)(WindowHandle, uint32_t message, WParam, LParam);

struct Point { int32_t x = 0, y = 0; };
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

struct Message {
  WindowHandle window = nullptr;
  uint32_t message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  uint32_t time = 0;
  Point pt;
};

// Message ids
constexpr uint32_t WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003,
                   WM_SIZE = 0x0005, WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007,
                   WM_KILLFOCUS = 0x0008, WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUIT = 0x0012,
                   WM_ERASEBKGND = 0x0014, WM_SHOWWINDOW = 0x0018, WM_ACTIVATEAPP = 0x001C,
                   WM_SETCURSOR = 0x0020, WM_GETMINMAXINFO = 0x0024, WM_KEYDOWN = 0x0100,
                   WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104,
                   WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106, WM_INITDIALOG = 0x0110,
                   WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113,
                   WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115, WM_MOUSEMOVE = 0x0200,
                   WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203,
                   WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206,
                   WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_MOUSEWHEEL = 0x020A,
                   WM_DISPLAYCHANGE = 0x007E, WM_USER = 0x0400;

// MK_ flags in wParam of mouse messages
constexpr uint32_t MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004,
                   MK_CONTROL = 0x0008, MK_MBUTTON = 0x0010;

// System commands
constexpr uint32_t SC_NEXTWINDOW = 0xF040, SC_PREVWINDOW = 0xF050, SC_SCREENSAVE = 0xF140,
                   SC_CLOSE = 0xF060;

// Virtual keys (letters and digits are their upper-case ASCII codes)
constexpr uint32_t VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04, VK_BACK = 0x08,
                   VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
                   VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B,
                   VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23,
                   VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
                   VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_NUMPAD0 = 0x60,
                   VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E,
                   VK_DIVIDE = 0x6F, VK_F1 = 0x70, VK_F2 = 0x71, VK_F3 = 0x72, VK_F4 = 0x73,
                   VK_F5 = 0x74, VK_F6 = 0x75, VK_F7 = 0x76, VK_F8 = 0x77, VK_F9 = 0x78,
                   VK_F10 = 0x79, VK_F11 = 0x7A, VK_F12 = 0x7B, VK_LSHIFT = 0xA0,
                   VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3, VK_LMENU = 0xA4,
                   VK_RMENU = 0xA5;

inline uint16_t LowWord(uintptr_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
inline uint16_t HighWord(uintptr_t v) { return static_cast<uint16_t>((v >> 16) & 0xFFFF); }
inline LParam MakeLParam(int32_t low, int32_t high) {
  return static_cast<LParam>(static_cast<uint32_t>((low & 0xFFFF) | ((high & 0xFFFF) << 16)));
}

// Window and class styles
constexpr uint32_t WS_POPUP = 0x80000000, WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000,
                   WS_CLIPSIBLINGS = 0x04000000, WS_CLIPCHILDREN = 0x02000000;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008;
constexpr uint32_t CS_DBLCLKS = 0x0008;
constexpr int32_t CW_USEDEFAULT = INT32_MIN;

// WM_ACTIVATE low word, WM_SIZE wParam, ShowProgramWindow commands
constexpr uint32_t WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;
constexpr uint32_t SIZE_RESTORED = 0;
constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOW = 5;

// PeekQueueMessage flags
constexpr uint32_t PM_NOREMOVE = 0x0, PM_REMOVE = 0x1, PM_NOYIELD = 0x2;

// Key message lParam bits (the low 16 bits are the repeat count, always 1)
constexpr uint32_t kKeyExtended = 1u << 24, kKeyContextAlt = 1u << 29,
                   kKeyPreviousDown = 1u << 30, kKeyTransitionUp = 1u << 31;

// Further virtual keys
constexpr uint32_t VK_CLEAR = 0x0C, VK_SNAPSHOT = 0x2C, VK_LWIN = 0x5B, VK_RWIN = 0x5C,
                   VK_APPS = 0x5D, VK_SEPARATOR = 0x6C, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91,
                   VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC,
                   VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0,
                   VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE;

// System metrics
constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXMIN = 28, SM_CYMIN = 29,
              SM_CXMAXTRACK = 59, SM_CYMAXTRACK = 60;

// Sending calls the window's procedure at once; posting queues the message.
// Both belong to the window thread, except that posting may come from any thread.
LResult SendWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);
bool PostWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);
bool IsWindowAlive(WindowHandle window);
Rect GetClientArea(WindowHandle window);

// True when there is a display to draw on: an X11 or Wayland display named by
// DISPLAY or WAYLAND_DISPLAY, or a video driver asked for by SDL_VIDEODRIVER
// (tests ask for "offscreen"). Video is never started without one: the
// windowing library would otherwise fall back to drawing where nobody sees.
bool DisplayAvailable();

// The desktop: size and depth (a 24-bit desktop is reported as 32).
int DesktopWidth();
int DesktopHeight();
int DesktopBitsPerPixel();
int SystemMetric(int index);

// WM_GETMINMAXINFO's lParam points to one; the window keeps at least minTrackSize.
struct MinMaxInfo {
  Point reserved, maxSize, maxPosition, minTrackSize, maxTrackSize;
};

// ---- Classes and windows ------------------------------------------------

struct CursorObject;
using CursorHandle = CursorObject*;

struct WindowClass {
  const char* name = nullptr;
  uint32_t style = 0;          // CS_ flags
  WindowProc proc = nullptr;
  uint32_t backgroundColour = 0xFF000000;  // ARGB the default erase paints
  bool eraseBackground = true;             // false: no class brush, erasing paints nothing
  CursorHandle cursor = nullptr;           // null: the window sets its own cursor
};

bool RegisterWindowClass(const WindowClass& windowClass);
// Fails while a window of the class exists, or when the class is unknown.
bool UnregisterWindowClass(const char* name);

// Creates a window of a registered class. Top-level windows are SDL windows made
// with OpenGL support; WS_POPUP gives a borderless one, WS_EX_TOPMOST keeps it above
// the others, CW_USEDEFAULT puts it at the desktop's corner. WM_CREATE is sent
// before the call returns (an answer of -1 fails the creation); with WS_VISIBLE the
// window is shown and its first WM_SIZE and WM_MOVE arrive at once. WM_GETMINMAXINFO
// is asked whenever the window is shown.
WindowHandle CreateProgramWindow(uint32_t exStyle, const char* className, const char* title,
                                 uint32_t style, int32_t x, int32_t y, int32_t width,
                                 int32_t height, WindowHandle parent, void* createParam);
// Sends WM_DESTROY, then frees the backend window. Its queued messages are dropped.
bool DestroyProgramWindow(WindowHandle window);
bool ShowProgramWindow(WindowHandle window, int command);
// Paints at once (WM_PAINT sent) when part of the window is invalid.
void UpdateProgramWindow(WindowHandle window);

// The create parameter given to CreateProgramWindow (WM_CREATE's lParam points to it too).
void* WindowCreateParam(WindowHandle window);
uint32_t WindowStyle(WindowHandle window);
uint32_t WindowExStyle(WindowHandle window);

// The per-window user value (the classic GWL_USERDATA slot). Set answers the old value.
intptr_t GetWindowUserData(WindowHandle window);
intptr_t SetWindowUserData(WindowHandle window, intptr_t value);

// A number naming the window, for passing it on a command line; 0 is never used.
uint32_t WindowNumber(WindowHandle window);
// The live window with that number, or null.
WindowHandle WindowFromNumber(uint64_t number);

Rect GetWindowArea(WindowHandle window);  // screen coordinates
Point ClientToScreen(WindowHandle window, Point point);
Point ScreenToClient(WindowHandle window, Point point);
// The window with the keyboard focus among ours, or null.
WindowHandle ForegroundWindow();
bool SetForegroundWindow(WindowHandle window);
// For a borderless popup the window area is the client area.
bool AdjustWindowArea(Rect* area, uint32_t style, bool hasMenu, uint32_t exStyle);

// ---- The message queue -------------------------------------------------

// Takes the first message for the window (null: any window, or the thread's own)
// whose id lies in [first, last] (0, 0: any). Order: posted and input messages in
// arrival order, then WM_QUIT, then WM_PAINT for an invalid window, then due
// WM_TIMER. WM_PAINT stays until the window is validated. Never waits.
bool PeekQueueMessage(Message* out, WindowHandle filter, uint32_t first, uint32_t last,
                      uint32_t flags);
// Waits for a message; false when it is WM_QUIT.
bool GetQueueMessage(Message* out, WindowHandle filter, uint32_t first, uint32_t last);
// For a key press with a character, posts WM_CHAR (WM_SYSCHAR with Alt) behind it.
bool TranslateKeyMessage(const Message& message);
LResult DispatchQueueMessage(const Message& message);
// Queues WM_QUIT with the exit code; it comes after the messages already posted.
void PostQuit(int exitCode);
LResult DefaultWindowProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);

// ---- Painting ----------------------------------------------------------

// Marks an area (null: all) for WM_PAINT; erase asks for WM_ERASEBKGND in BeginWindowPaint.
bool InvalidateWindow(WindowHandle window, const Rect* area, bool erase);
bool ValidateWindow(WindowHandle window);
bool IsWindowInvalid(WindowHandle window);

struct PaintContext {
  WindowHandle window = nullptr;
  Rect area;              // the invalid area, client coordinates
  bool erased = false;    // WM_ERASEBKGND answered non-zero
};
// Sends WM_ERASEBKGND when an erase was asked for, and validates the window.
PaintContext BeginWindowPaint(WindowHandle window);
void EndWindowPaint(WindowHandle window, const PaintContext& paint);
// Fills a client area with an ARGB colour. The graphics layer, which owns the
// window's drawing surface once it made one, does the fill through its hook.
bool FillWindowArea(WindowHandle window, const Rect& area, uint32_t colour);
using WindowFillHook = bool (*)(WindowHandle window, const Rect& area, uint32_t colour);
void SetWindowFillHook(WindowFillHook hook);

// ---- Timers ------------------------------------------------------------

// WM_TIMER (wParam id) arrives every interval while the queue has nothing else.
bool SetWindowTimer(WindowHandle window, uintptr_t id, uint32_t intervalMs);
bool KillWindowTimer(WindowHandle window, uintptr_t id);

// ---- Accelerators ------------------------------------------------------

constexpr uint8_t FVIRTKEY = 0x01, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10;
struct AcceleratorEntry {
  uint8_t flags = FVIRTKEY;  // FSHIFT, FCONTROL, FALT must match the keyboard exactly
  uint16_t key = 0;          // virtual key
  uint16_t command = 0;
};
struct AcceleratorObject;
using AcceleratorTable = AcceleratorObject*;
AcceleratorTable CreateAcceleratorTable(const AcceleratorEntry* entries, size_t count);
void DestroyAcceleratorTable(AcceleratorTable table);
// A key press (WM_KEYDOWN or WM_SYSKEYDOWN) matching an entry is sent to the window
// as WM_COMMAND (low word the command, high word 1); answers true then.
bool TranslateAcceleratorMessage(WindowHandle window, AcceleratorTable table,
                                 const Message& message);

// ---- Keyboard and mouse state ------------------------------------------

// State as of the input translated so far: bit 15 set while down, bit 0 the toggle.
int16_t KeyState(uint32_t virtualKey);
int16_t AsyncKeyState(uint32_t virtualKey);
// Screen coordinates of the pointer.
Point CursorPosition();
// Moves the pointer; the motion this causes is not reported as a mouse move.
bool SetCursorPosition(int32_t x, int32_t y);
// Keeps the pointer inside the screen area (null: frees it).
bool ClipCursorTo(const Rect* area);

// ---- Cursors -----------------------------------------------------------

CursorHandle LoadArrowCursor();
// The program's own pointing-hand cursor.
CursorHandle LoadHandCursor();
// Answers the previous cursor; null hides the pointer.
CursorHandle SetCursor(CursorHandle cursor);
CursorHandle CurrentCursor();

// ---- Modal user interface ----------------------------------------------

// While the layer shows one of its own dialogs or menus, losing the keyboard focus
// to it is no deactivation: no WM_ACTIVATE/WM_ACTIVATEAPP (FALSE) comes from it,
// even when the backend reports it only after the dialog ended.
class ModalUiScope {
 public:
  ModalUiScope();
  ~ModalUiScope();
  ModalUiScope(const ModalUiScope&) = delete;
  ModalUiScope& operator=(const ModalUiScope&) = delete;
};
bool IsModalUiActive();

}  // namespace plat
