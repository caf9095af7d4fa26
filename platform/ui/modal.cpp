// Running dialogs modally: the GTK view when a display exists, the headless
// driver otherwise.
#include <cstdlib>
#include <cstring>

#include "platform/ui/ui_local.h"

namespace plat {
namespace {

HeadlessDialogDriver gDialogDriver;
uint32_t gHeadlessHooks = 0;

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

}  // namespace

void SetHeadlessHookInstalled(uint32_t hook, bool installed) {
  if (installed) gHeadlessHooks |= hook;
  else gHeadlessHooks &= ~hook;
}
bool HeadlessForcedForTesting() { return gHeadlessHooks != 0; }

void SetHeadlessDialogDriver(HeadlessDialogDriver driver) {
  SetHeadlessHookInstalled(kHookDialog, driver != nullptr);
  gDialogDriver = std::move(driver);
}

bool HasDisplay() {
  if (HeadlessForcedForTesting()) return false;
  if (!EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY")) return false;
  // With the program's windows offscreen (tests, CI) nobody could answer a
  // dialog on the display, so none is shown there either.
  const char* sdl = std::getenv("SDL_VIDEODRIVER");
  if (sdl && (std::strcmp(sdl, "offscreen") == 0 || std::strcmp(sdl, "dummy") == 0)) return false;
  return GtkStartOnDisplay();
}

intptr_t RunModalDialog(UiOwner owner, const DialogTemplate& tmpl, DialogProc proc,
                        LParam initParam) {
  ModalUiScope modal;
  DialogHandle parent = IsDialog(owner.dialog) ? owner.dialog : nullptr;
  bool shown = HasDisplay();
  DialogHandle d = NewDialogObject(tmpl, std::move(proc), parent);
  SendDialogMessage(d, WM_INITDIALOG, 0, initParam);
  if (!IsDialogEnded(d)) {
    if (shown) {
      GtkRunModalDialog(owner, d);
    } else if (gDialogDriver) {
      // Copy: the driver may run a nested dialog that replaces the hook.
      HeadlessDialogDriver driver = gDialogDriver;
      driver(d);
    }
  }
  if (!IsDialogEnded(d)) CloseDialog(d);
  intptr_t result = IsDialogEnded(d) ? GetDialogResult(d) : 0;
  DestroyDialogModel(d);
  return result;
}

}  // namespace plat
