#pragma once
// For the shell's own files: how the shell reaches the settings, the render
// framework and the other subsystems it starts. These are the only places that
// name them, so each is one short call.
#include <cstdint>

#include "frame/shell.h"
#include "platform/window/window.h"

// HRESULT-style results the shell hands on.
constexpr int32_t kE_Fail = static_cast<int32_t>(0x80004005);
constexpr int32_t kE_InvalidArg = static_cast<int32_t>(0x80070057);
constexpr int32_t kE_OutOfMemory = static_cast<int32_t>(0x8007000E);

// Settings
void CreateSettings(bool randomColours);
struct RunSettings {
  int useDesktopMode = 1, width = 640, height = 480, bpp = 16, wideScreen = 125;
};
RunSettings SettingsForRun();
void MarkSaverRunning();
int SettingsIgnoreKeys();
void SetSettingsIgnoreKeys();
void ToggleSoundSetting();

// A message box with an OK button and no owner.
void ShowShellMessage(const char* text, const char* caption);

// The other modes of the command line.
int RunConfigureMode(InstanceHandle instance);
int RunUninstallMode(InstanceHandle instance);
void ResetTextures();

// The render framework of the main window and its device objects.
RenderFramework* NewFramework(int exclusive);
void DeleteFramework(RenderFramework* framework);  // detaches, then deletes
int32_t FrameworkCreate(RenderFramework* framework, plat::WindowHandle window);
int32_t FrameworkDestroy(RenderFramework* framework);
int32_t FrameworkRender(RenderFramework* framework);
int32_t FrameworkMove(RenderFramework* framework, int x, int y);
int32_t FrameworkResize(RenderFramework* framework, int width, int height);
int32_t FrameworkViewportRect(RenderFramework* framework, plat::Rect* out);
int32_t FrameworkRebuildForDisplayChange(RenderFramework* framework);
int32_t FrameworkReapplyPalette(RenderFramework* framework);
bool FrameworkFullyCreated(RenderFramework* framework);
void* FrameworkBackBuffer(RenderFramework* framework);
plat::Point FrameworkRenderOffset(RenderFramework* framework);
void FrameworkSetRebuildRequested(RenderFramework* framework, bool requested);
void FrameworkReadDisplayCaps(RenderFramework* framework);  // back buffer size, video memory
DeviceObjects* NewDeviceObjects();
int32_t FrameworkAttachDeviceObjects(RenderFramework* framework, DeviceObjects* objects);

// Sound effects pause while a menu shows.
void PauseAllSounds();
void ResumeAllSounds();
// The camera transition takes the frame just rendered.
void BeginCameraTransition();

// The framework attached to a window (its user data), or null.
inline RenderFramework* AttachedFramework(plat::WindowHandle window) {
  return reinterpret_cast<RenderFramework*>(plat::GetWindowUserData(window));
}
