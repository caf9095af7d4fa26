// The program's entry: the command-line switch, the run mode, the main window
// with its framework, and the message loop that renders whenever it is idle.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/settings_store.h"
#include "frame/shell_local.h"
#include "platform/sys/clock.h"
#include "platform/sys/paths.h"
#include "platform/sys/random.h"
#include "platform/window/window.h"
#include "world/scene_world.h"

// Starts the program, picks one mode from the command line and, for the run mode, carries it from
// settings to exit value. WinMain parses the switch and RunSaver copies the settings into the
// globals defined here, which window creation and the rest of the shell read. CreateMainWindow
// then builds window, framework and device objects in that order, and RunMessageLoop alternates
// between handling messages and drawing frames. The quit message's value ends up in gExitCode,
// which RunSaver returns after tearing everything down.
InstanceHandle gInstance = nullptr;
plat::WindowHandle gMainWindow = nullptr;
RenderFramework* gFramework = nullptr;
DeviceObjects* gDeviceObjects = nullptr;
char gProgramFolder[260] = {};
int gExitCode = 0;
plat::AcceleratorTable gAccelerators = nullptr;
int gFullScreen = 0;
int gDisplayWidth = 0, gDisplayHeight = 0, gDisplayBpp = 0;
float gWideFactor = 2.55f;
int gCloseRequested = 0;
int gWindowActive = 0;
plat::CursorHandle gCursors[10] = {};
int gBackBufferWidth = 0, gBackBufferHeight = 0;
plat::DeviceDesc gHalDeviceDesc, gHelDeviceDesc;
uint32_t gVideoMemoryTotal = 0;
uint32_t gLastPasswordCheck = 0xFFFFFFFFu;
int gHelpVisible = 0;
int gCameraChangePending = 0;

namespace {

// Accelerator table 113 of the program's resources.
constexpr plat::AcceleratorEntry kAccelerators113[] = {
    {plat::FVIRTKEY, plat::VK_ESCAPE, kCmdClose},
    {plat::FVIRTKEY | plat::FALT, 'X', kCmdClose},
    {plat::FVIRTKEY, plat::VK_F1, kCmdHelp},
    {plat::FVIRTKEY | plat::FCONTROL, 'S', kCmdToggleSound},
};

// The limit leaves out the terminator, so it may be 259 at most for a 260-byte buffer. A longer
// folder is cut off there without notice.
void CopyFolder(char (&out)[260], const std::string& folder, size_t limit) {
  size_t n = std::min(folder.size(), limit);
  std::memcpy(out, folder.data(), n);
  out[n] = '\0';
}

void DebugLine(const char* text) { std::fputs(text, stderr); }

// The run switch: settings, probe, window, loop, teardown.
int RunSaver() {
  // Mixing the clock with the tick count gives two starts within the same second different seeds
  // when their tick counts differ.
  plat::SeedRand(static_cast<uint32_t>(plat::UnixTimeNow()) ^ plat::TickCount());
  CreateSettings(true);
  RunSettings s = SettingsForRun();
  ApplySettingsToGlobals(s.useDesktopMode, s.width, s.height, s.bpp, s.wideScreen);
  // Has to precede CreateMainWindow, because the framework takes its exclusive flag from
  // gFullScreen when it is allocated.
  if (s.useDesktopMode == 0) gFullScreen = 1;
  ResetTextures();
  MarkSaverRunning();

  uint32_t version = 0, platform = 0;
  ProbeDirectXVersion(&version, &platform);
  if (version < 0x500) {
    ShowShellMessage("This App requires DX 5.0 or greater\r\nin order to run.", "Error");
    return kExitStartupFailed;
  }
  if (!CreateMainWindow(1, nullptr)) return kExitStartupFailed;

  RunMessageLoop();

  // Closing may already have destroyed the window by the time the loop ends, so it is destroyed
  // here only while it still exists.
  if (plat::IsWindowAlive(gMainWindow)) plat::DestroyProgramWindow(gMainWindow);
  gMainWindow = nullptr;
  if (gFramework) {
    DeleteFramework(gFramework);
    gFramework = nullptr;
  }
  if (gAccelerators) {
    plat::DestroyAcceleratorTable(gAccelerators);
    gAccelerators = nullptr;
  }
  // Comes last because a window class can be unregistered only once no window uses it.
  plat::UnregisterWindowClass(kWindowClassName);
  return gExitCode;
}

}  // namespace

// Only the first character after the skipped ones selects the mode, so "/c:1234" gives Configure
// with rest at ":1234", and "/a 1234" gives ChangePassword with rest at "1234". A null or empty
// command line means Configure.
SaverMode ParseSaverSwitch(const char* commandLine, const char** rest) {
  const char* p = commandLine ? commandLine : "";
  while (*p == ' ' || *p == '\t' || *p == '-' || *p == '/') ++p;
  char c = *p;
  // At the end of the text this stays on the terminator, so rest never points beyond the string.
  const char* after = c ? p + 1 : p;
  if (rest) *rest = after;
  switch (c) {
    case '\0':
    case 'C':
    case 'c': return SaverMode::Configure;
    case 'P':
    case 'p':
    case 'b': return SaverMode::Preview;
    case 'S':
    case 's': return SaverMode::Run;
    case 'U':
    case 'u': return SaverMode::Uninstall;
    case 'a':
      while (*after == ' ' || *after == '\t') ++after;
      if (rest) *rest = after;
      return SaverMode::ChangePassword;
    default: return SaverMode::Unknown;
  }
}

// Without a display the scene would run where nobody sees it and nothing can
// end it, and a dialog could not be shown (nothing would change, yet the exit
// value would say all went well): say so and stop at once.
static int RefuseWithoutDisplay() {
  std::fprintf(stderr,
               "skyrondo: no display to draw on: neither DISPLAY nor WAYLAND_DISPLAY is set "
               "(SDL_VIDEODRIVER=offscreen draws without one)\n");
  return 1;
}

int WinMain(InstanceHandle instance, InstanceHandle, const char* commandLine, int) {
  gInstance = instance;
  CopyFolder(gInstallDir, plat::GetCurrentFolder(), 256);
  CopyFolder(gProgramFolder, plat::ModuleFolder(), sizeof(gProgramFolder) - 1);
  gExitCode = 0;

  const char* rest = nullptr;
  const SaverMode mode = ParseSaverSwitch(commandLine, &rest);
  // An unknown switch skips the display test and ends in -1, while a known one without a display
  // ends in 1.
  if (mode != SaverMode::Unknown && !plat::DisplayAvailable()) return RefuseWithoutDisplay();
  switch (mode) {
    case SaverMode::Configure:
      CreateSettings(false);
      return RunConfigureMode(instance);
    case SaverMode::Preview:
      return 0;  // no preview is drawn
    case SaverMode::Run:
      return RunSaver();
    case SaverMode::Uninstall:
      return RunUninstallMode(instance);
    case SaverMode::ChangePassword: {
      // The guard lives until the password change has returned. The result of the change is not
      // passed on: this mode exits with 0 either way.
      PasswordGuard guard;
      ChangeSaverPassword(rest);
      return 0;
    }
    case SaverMode::Unknown:
      break;
  }
  return -1;
}

void ApplySettingsToGlobals(int, int width, int height, int bpp, int wideScreen) {
  gDisplayWidth = width;
  gDisplayHeight = height;
  gDisplayBpp = bpp;
  uint32_t v = static_cast<uint32_t>(wideScreen);
  // Values below 100 are compressed into 0.5 to 0.995 and the others are plain percentages: 50
  // gives 0.75, 100 gives 1.0 and 125 gives 1.25. The two formulas meet at 100, so the factor has
  // no jump there.
  gWideFactor = v < 100 ? static_cast<float>(v) * 0.005f + 0.5f : static_cast<float>(v) * 0.01f;
}

// There is no DirectX here: the drawing goes through OpenGL. The probe answers
// "5.1 on the NT platform" when the video backend can open a display, and "none"
// (with the debug line of a failed creation) when it cannot.
void ProbeDirectXVersion(uint32_t* version, uint32_t* platform) {
  // A desktop without a positive size counts as no display, and version 0 then fails the 0x500
  // test in RunSaver. The 0x501 of the other path passes it.
  if (plat::DesktopWidth() <= 0 || plat::DesktopHeight() <= 0) {
    *version = 0;
    *platform = 0;
    DebugLine("Couldn't create DDraw\r\n");
    return;
  }
  *platform = 2;
  *version = 0x501;
}

// Returns 1 on success and 0 on any failure. Neither parameter is used.
int CreateMainWindow(int, plat::WindowHandle) {
  plat::WindowClass wc;
  wc.name = kWindowClassName;
  wc.style = plat::CS_DBLCLKS;
  wc.proc = MainWindowProc;
  wc.backgroundColour = 0xFF000000u;
  if (!plat::RegisterWindowClass(wc)) return 0;

  if (plat::DesktopBitsPerPixel() <= 8) {
    ShowShellMessage("The program will not run at 8 bit color", "skyrondo");
    return 0;
  }
  // The window covers the whole desktop whatever display size the settings hold.
  int width = plat::DesktopWidth(), height = plat::DesktopHeight();
  plat::WindowHandle window = nullptr;
  int32_t hr = CreateFrameworkWindow(
      plat::WS_EX_TOPMOST, kWindowClassName, kWindowTitle,
      plat::WS_POPUP | plat::WS_VISIBLE | plat::WS_CLIPSIBLINGS | plat::WS_CLIPCHILDREN,
      plat::CW_USEDEFAULT, plat::CW_USEDEFAULT, width, height, nullptr, nullptr, gInstance,
      nullptr, &window, &gFramework);
  if (hr < 0) return 0;
  gDeviceObjects = NewDeviceObjects();
  if (!gDeviceObjects) return 0;
  if (FrameworkAttachDeviceObjects(gFramework, gDeviceObjects) < 0) return 0;
  // Set only after the device objects are attached, so code that runs during creation still sees a
  // null gMainWindow. RunMessageLoop refuses to loop without it.
  gMainWindow = window;
  return 1;
}

// Builds the framework object first, then the window, then joins them in FrameworkCreate, since
// that step needs a live window. Each failure undoes what was made before it, and the out pointers
// are written only on success, so a caller never receives half a pair.
int32_t CreateFrameworkWindow(uint32_t exStyle, const char* className, const char* title,
                              uint32_t style, int32_t x, int32_t y, int32_t width,
                              int32_t height, plat::WindowHandle parent, void*,
                              InstanceHandle, void* createParam,
                              plat::WindowHandle* outWindow, RenderFramework** outFramework) {
  if (!className) return kE_InvalidArg;
  RenderFramework* framework = NewFramework(gFullScreen);
  if (!framework) return kE_OutOfMemory;
  plat::WindowHandle window = plat::CreateProgramWindow(exStyle, className, title, style, x, y,
                                                        width, height, parent, createParam);
  if (!window) {
    DeleteFramework(framework);
    return kE_Fail;
  }
  plat::ShowProgramWindow(window, plat::SW_SHOWNORMAL);
  plat::UpdateProgramWindow(window);
  int32_t hr = FrameworkCreate(framework, window);
  if (hr < 0) {
    DeleteFramework(framework);
    plat::DestroyProgramWindow(window);
    return hr;
  }
  if (outWindow) *outWindow = window;
  if (outFramework) *outFramework = framework;
  return 0;
}

// The world is initialised even when the instance or window is missing and the loop is skipped. In
// that case gExitCode keeps its earlier value.
void RunMessageLoop() {
  gWorld.Init();
  if (!gInstance || !gMainWindow) return;
  gAccelerators = plat::CreateAcceleratorTable(
      kAccelerators113, sizeof(kAccelerators113) / sizeof(kAccelerators113[0]));
  plat::Message msg;
  for (;;) {
    // One message is taken per pass and a frame is drawn only when the queue is empty, so a burst
    // of input is handled before the next frame.
    if (plat::PeekQueueMessage(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
      if (msg.message == plat::WM_QUIT) break;
      // A key that matched an accelerator is not dispatched as well, otherwise Escape would act
      // once as a close command and again as a plain key.
      if (gAccelerators && plat::TranslateAcceleratorMessage(gMainWindow, gAccelerators, msg))
        continue;
      plat::TranslateKeyMessage(msg);
      plat::DispatchQueueMessage(msg);
    } else {
      RenderIdle(gMainWindow);
    }
  }
  // The loop ends only on WM_QUIT, so msg still holds that message and its wParam is the exit
  // value.
  gExitCode = static_cast<int>(static_cast<intptr_t>(msg.wParam));
}

void RenderIdle(plat::WindowHandle window) {
  RenderFramework* framework = AttachedFramework(window);
  // A pending camera change waits for a frame that rendered successfully, because the transition
  // starts from that picture. After a failed frame the request stays pending for a later pass.
  if (framework && FrameworkRender(framework) >= 0 && gCameraChangePending) BeginCameraTransition();
}
