// The screen-saver password guard: every close request asks it, and the
// password change switch runs under one.
#include <cstdlib>

#include "frame/shell_local.h"
#include "platform/sys/clock.h"
#include "platform/ui/password.h"

namespace {

int VerifyInDialog(plat::WindowHandle owner) { return plat::VerifySaverPassword(owner); }
int ChangeInDialog(plat::WindowHandle owner) { return plat::ChangeSaverPasswordDialog(owner); }

}  // namespace

int32_t PasswordGuard::busy = 0;
PasswordGuard::Verifier gPasswordVerifier = VerifyInDialog;
PasswordChanger gPasswordChanger = ChangeInDialog;

namespace {
constexpr uint32_t kNoCheckYet = 0xFFFFFFFFu;
constexpr uint32_t kQuietRefusalMs = 200;
}  // namespace

// This platform takes the path where the saver itself asks for the password,
// when the user's desktop settings want one.
PasswordGuard::PasswordGuard() : isWindows9x(1) { LoadVerifier(); }

PasswordGuard::~PasswordGuard() = default;

void PasswordGuard::LoadVerifier() {
  verifier = nullptr;
  if (plat::SaverPasswordWanted()) verifier = gPasswordVerifier;
}

int PasswordGuard::MayClose(plat::WindowHandle window) {
  if (busy) return 0;
  if (!verifier) {
    result = 1;
    return 1;
  }
  if (gLastPasswordCheck != kNoCheckYet && plat::TickCount() - gLastPasswordCheck < kQuietRefusalMs)
    return result;  // a request right after a verification is refused without asking
  busy = 1;
  plat::Message pending;
  for (int i = 0; i < 2; ++i)
    plat::PeekQueueMessage(&pending, window, plat::WM_TIMER, plat::WM_TIMER,
                           plat::PM_REMOVE | plat::PM_NOYIELD);
  {
    plat::ModalUiScope dialog;
    result = verifier(window);
  }
  busy = 0;
  gLastPasswordCheck = plat::TickCount();
  return result;
}

int ChangeSaverPassword(const char* text) {
  uint64_t number = text ? std::strtoull(text, nullptr, 10) : 0;
  plat::WindowHandle owner = plat::WindowFromNumber(number);
  if (!owner) owner = plat::ForegroundWindow();
  if (gPasswordChanger) {
    plat::ModalUiScope dialog;
    gPasswordChanger(owner);
  }
  return 0;
}
