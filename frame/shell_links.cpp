// The shell's calls into the settings, the render framework and the other
// subsystems it starts. Where the callee is not part of the program yet the call
// answers what its absence means: default settings, no device.
#include <cstdio>

#include "frame/settings_store.h"
#include "frame/shell_local.h"
#include "platform/sys/registry.h"

void ShowShellMessage(const char* text, const char* caption) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
}

void CreateSettings(bool randomColours) {
  gSettings = new SettingsStore;
  gSettings->Load(randomColours ? "s" : nullptr);
}

RunSettings SettingsForRun() {
  RunSettings r;
  if (gSettings) {
    r.useDesktopMode = gSettings->useDesktopMode;
    r.width = gSettings->displayWidth;
    r.height = gSettings->displayHeight;
    r.bpp = gSettings->displayBpp;
    r.wideScreen = gSettings->wideScreen;
  }
  return r;
}

void MarkSaverRunning() {
  if (gSettings) gSettings->saverRunning = 1;
}

int SettingsIgnoreKeys() { return gSettings ? gSettings->ignoreKeys : 0; }

void SetSettingsIgnoreKeys() {
  if (gSettings) gSettings->ignoreKeys = 1;
}

void ToggleSoundSetting() {
  if (gSettings) gSettings->ToggleSound();
}

int RunConfigureMode(InstanceHandle) {
  ShowShellMessage("The settings are not yet available.", kWindowTitle);
  return gExitCode;
}

int RunUninstallMode(InstanceHandle) {
  ShowShellMessage("Uninstall is not yet available.", kWindowTitle);
  return gExitCode;
}

void ResetTextures() {}

RenderFramework* NewFramework(int) { return nullptr; }
void DeleteFramework(RenderFramework*) {}
int32_t FrameworkCreate(RenderFramework*, plat::WindowHandle) { return kE_Fail; }
int32_t FrameworkDestroy(RenderFramework*) { return 0; }
int32_t FrameworkRender(RenderFramework*) { return kE_Fail; }
int32_t FrameworkMove(RenderFramework*, int, int) { return 0; }
int32_t FrameworkResize(RenderFramework*, int, int) { return kE_Fail; }
int32_t FrameworkViewportRect(RenderFramework*, plat::Rect*) { return kE_Fail; }
int32_t FrameworkRebuildForDisplayChange(RenderFramework*) { return kE_Fail; }
int32_t FrameworkReapplyPalette(RenderFramework*) { return 0; }
bool FrameworkFullyCreated(RenderFramework*) { return false; }
void* FrameworkBackBuffer(RenderFramework*) { return nullptr; }
plat::Point FrameworkRenderOffset(RenderFramework*) { return plat::Point{}; }
void FrameworkSetRebuildRequested(RenderFramework*, bool) {}
void FrameworkReadDisplayCaps(RenderFramework*) {}
DeviceObjects* NewDeviceObjects() { return nullptr; }
int32_t FrameworkAttachDeviceObjects(RenderFramework*, DeviceObjects*) { return kE_InvalidArg; }

void PauseAllSounds() {}
void ResumeAllSounds() {}
void BeginCameraTransition() {}

bool ScreenSaverPasswordWanted() {
  uint32_t value = 0;
  return plat::ReadRegistryDword(plat::kRegistryCurrentUser, kDesktopKey, kUsePasswordValue,
                                 &value) &&
         value != 0;
}
