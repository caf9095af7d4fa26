#pragma once
// The program's entry, its main window and the close rules: every way out of the
// running saver becomes WM_CLOSE, which the password guard may refuse.
#include <cstdint>

#include "frame/framework_messages.h"
#include "platform/gfx/gfx_types.h"
#include "platform/window/window.h"

class RenderFramework;
class DeviceObjects;

// The instance token WinMain receives (the program passes any non-null value).
using InstanceHandle = const void*;

// Commands of the accelerator table and the window procedure.
constexpr uint16_t kCmdClose = 40001;
constexpr uint16_t kCmdHelp = 40002;
constexpr uint16_t kCmdToggleSound = 40076;
constexpr int kAcceleratorTableId = 113;

// Exit value of a start-up that failed (no usable display, no window, no device).
constexpr int kExitStartupFailed = 1;

constexpr char kWindowClassName[] = "DomicaClass";
constexpr char kWindowTitle[] = "skyrondo";
// The product line the panels show.
constexpr char kProductLine[] = "skyrondo v2.28";

extern InstanceHandle gInstance;
extern plat::WindowHandle gMainWindow;
extern RenderFramework* gFramework;
extern DeviceObjects* gDeviceObjects;
extern char gProgramFolder[260];
extern int gExitCode;
extern plat::AcceleratorTable gAccelerators;
extern int gFullScreen;
extern int gDisplayWidth, gDisplayHeight, gDisplayBpp;
extern float gWideFactor;
extern int gCloseRequested;
extern int gWindowActive;
extern plat::CursorHandle gCursors[10];
extern int gBackBufferWidth, gBackBufferHeight;
extern plat::DeviceDesc gHalDeviceDesc, gHelDeviceDesc;
extern uint32_t gVideoMemoryTotal;
extern uint32_t gLastPasswordCheck;
extern int gHelpVisible;
extern int gCameraChangePending;

// The modes the command line selects.
enum class SaverMode { Configure, Preview, Run, Uninstall, ChangePassword, Unknown };
// Reads the switch: blanks, '-' and '/' are skipped; *rest gets what follows the
// switch letter (for the password change, with the blanks behind it skipped).
SaverMode ParseSaverSwitch(const char* commandLine, const char** rest);

int WinMain(InstanceHandle instance, InstanceHandle previous, const char* commandLine, int show);
void RunMessageLoop();
int CreateMainWindow(int mode, plat::WindowHandle parent);
int32_t CreateFrameworkWindow(uint32_t exStyle, const char* className, const char* title,
                              uint32_t style, int32_t x, int32_t y, int32_t width,
                              int32_t height, plat::WindowHandle parent, void* menu,
                              InstanceHandle instance, void* createParam,
                              plat::WindowHandle* outWindow, RenderFramework** outFramework);
plat::LResult MainWindowProc(plat::WindowHandle window, uint32_t message, plat::WParam wParam,
                             plat::LParam lParam);
void RenderIdle(plat::WindowHandle window);
int PauseRendering(int resume);
void PaintWithoutDevice(plat::WindowHandle window, const plat::PaintContext& paint);
void ApplySettingsToGlobals(int useDesktopMode, int width, int height, int bpp, int wideScreen);
void ProbeDirectXVersion(uint32_t* version, uint32_t* platform);
int ChangeSaverPassword(const char* text);
void LoadCursorsAndDisplayCaps();

// Asks whether the saver may close. The verification shows a dialog; while one
// runs, any further close request (from any guard) is refused.
class PasswordGuard {
 public:
  PasswordGuard();
  virtual ~PasswordGuard();
  PasswordGuard(const PasswordGuard&) = delete;
  PasswordGuard& operator=(const PasswordGuard&) = delete;

  void LoadVerifier();
  int MayClose(plat::WindowHandle window);

  // Answers non-zero when the user proved to know the password.
  using Verifier = int (*)(plat::WindowHandle owner);

  int32_t isWindows9x = 0;
  int32_t result = 0;
  Verifier verifier = nullptr;

  // Process-wide: set while any guard verifies.
  static int32_t busy;
};

// The screen-saver password services the guard and the change switch use; the
// dialog layer provides them. Tests put their own in.
extern PasswordGuard::Verifier gPasswordVerifier;
using PasswordChanger = int (*)(plat::WindowHandle owner);
extern PasswordChanger gPasswordChanger;
