// The shell's calls into the settings, the render framework and the other
// subsystems it starts. Where the callee is not part of the program yet the call
// answers what its absence means (no sound to pause, no transition to start).
#include <new>

#include "frame/device_objects.h"
#include "frame/render_framework.h"
#include "frame/settings_sheet.h"
#include "frame/settings_store.h"
#include "frame/shell_local.h"
#include "frame/sound_manager.h"
#include "frame/texture_registry.h"
#include "frame/uninstall.h"
#include "platform/ui/message_box.h"
#include "world/camera_transition.h"

// Forms a thin layer between the shell and the subsystems it drives, so the shell's other code
// needs none of their headers. Settings calls go through gSettings and fall back to defaults or do
// nothing while it is null, so CreateSettings has to come first for stored values to count.
// Framework calls forward to the object they are given, which NewFramework allocates and
// DeleteFramework ends. Results pass back unchanged, with negative values meaning failure.
void ShowShellMessage(const char* text, const char* caption) {
  plat::ShowMessageBox(nullptr, text, caption, plat::MB_OK);
}

// Replaces the global pointer without freeing an earlier store, so it is meant to run once per
// process; WinMain's modes each call it at most once.
void CreateSettings(bool randomColours) {
  gSettings = new SettingsStore;
  gSettings->Load(randomColours ? "s" : nullptr);
}

// Without settings the caller gets the defaults of RunSettings: desktop mode on, 640 by 480 at 16
// bits, wide screen 125.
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

int RunConfigureMode(InstanceHandle instance) { return RunConfigure(instance); }

// The dialog's own result is not used. The exit value is gExitCode, which WinMain set to 0 before
// choosing the mode.
int RunUninstallMode(InstanceHandle instance) {
  ShowUninstallDialog(instance);
  return gExitCode;
}

void ResetTextures() { ResetTextureSlots(); }

// Returns null when memory runs out, which CreateFrameworkWindow turns into kE_OutOfMemory. The
// exclusive flag is stored before FrameworkCreate runs, so creation can already read it.
RenderFramework* NewFramework(int exclusive) {
  auto* framework = new (std::nothrow) RenderFramework;
  if (framework) framework->exclusive = exclusive;
  return framework;
}

// Accepts null. Detaching comes before the delete because it works on the live object.
void DeleteFramework(RenderFramework* framework) {
  if (!framework) return;
  framework->Detach();
  delete framework;
}

// Both identifiers are locals, so the pointers passed to Create are good only during that call.
// Without settings they keep their default-constructed values.
int32_t FrameworkCreate(RenderFramework* framework, plat::WindowHandle window) {
  plat::Guid driver, device;
  if (gSettings) {
    driver = gSettings->driverGuid;
    device = gSettings->deviceGuid;
  }
  return framework->Create(window, &driver, 0, 0, 0, 0, &device, 1, nullptr);
}

// This and the forwarders below use the framework without a null test, so callers check first, as
// RenderIdle does.
int32_t FrameworkDestroy(RenderFramework* framework) { return framework->Destroy(); }
int32_t FrameworkRender(RenderFramework* framework) { return framework->Render(); }
int32_t FrameworkMove(RenderFramework* framework, int x, int y) { return framework->Move(x, y); }
int32_t FrameworkResize(RenderFramework* framework, int width, int height) {
  return framework->Resize(width, height);
}
int32_t FrameworkViewportRect(RenderFramework* framework, plat::Rect* out) {
  return framework->GetViewportRect(out);
}
int32_t FrameworkRebuildForDisplayChange(RenderFramework* framework) {
  return framework->RebuildForDisplayChange();
}
int32_t FrameworkReapplyPalette(RenderFramework* framework) { return framework->ReapplyPalette(); }
bool FrameworkFullyCreated(RenderFramework* framework) { return framework->IsFullyCreated(); }
// The framework keeps ownership; the pointer is borrowed and must not be deleted or kept beyond
// the buffer's life.
void* FrameworkBackBuffer(RenderFramework* framework) { return framework->backBuffer.get(); }
plat::Point FrameworkRenderOffset(RenderFramework* framework) {
  return plat::Point{framework->renderOffsetX, framework->renderOffsetY};
}
// The flag lives in the device objects, so a request made before they are attached is dropped.
void FrameworkSetRebuildRequested(RenderFramework* framework, bool requested) {
  if (framework->deviceObjects) framework->deviceObjects->rebuildRequested = requested ? 1 : 0;
}

// Each source is tested by itself, and the globals of a missing one keep their earlier values.
void FrameworkReadDisplayCaps(RenderFramework* framework) {
  if (framework->device) framework->device->GetCaps(&gHalDeviceDesc, &gHelDeviceDesc);
  if (framework->backBuffer) {
    gBackBufferWidth = static_cast<int>(framework->backBuffer->Width());
    gBackBufferHeight = static_cast<int>(framework->backBuffer->Height());
  }
  // The card's whole memory (not what is free now) decides the texture cap.
  // A software rasteriser keeps its textures in system memory, so there
  // that is the machine's physical memory.
  if (framework->directDraw) {
    uint64_t memory = framework->directDraw->TotalVideoMemory();
    // Clamped because the global has 32 bits: a total of 8 GiB, 0x200000000, would otherwise be
    // cut down to 0 and look like no memory at all.
    gVideoMemoryTotal = memory > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(memory);
  }
}

// Null means out of memory; CreateMainWindow treats that as a failed start.
DeviceObjects* NewDeviceObjects() { return new (std::nothrow) DeviceObjects; }
int32_t FrameworkAttachDeviceObjects(RenderFramework* framework, DeviceObjects* objects) {
  return framework->AttachDeviceObjects(objects);
}

void PauseAllSounds() { PauseSceneSounds(); }
void ResumeAllSounds() { ResumeSceneSounds(); }
void BeginCameraTransition() { BeginPendingCameraChange(); }
