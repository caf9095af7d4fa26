#pragma once
// The screen-saver password: kept only as a salted one-way hash in the
// registry store, asked for in a dialog before the saver may close, changed
// through a dialog of its own.
//
// HKEY_CURRENT_USER "Control Panel\Desktop":
//   ScreenSaveUsePassword   DWORD, non-zero: ask for the password on closing;
//   ScreenSavePasswordHash  text, the hash (yescrypt); absent: no password.
#include <string>

#include "platform/ui/dialog.h"
#include "platform/window/window.h"

namespace plat {

constexpr char kSaverPasswordKey[] = "Control Panel\\Desktop";
constexpr char kSaverUsePasswordValue[] = "ScreenSaveUsePassword";
constexpr char kSaverPasswordHashValue[] = "ScreenSavePasswordHash";

// A fresh salted hash of the password; empty when hashing is impossible (a
// password holding a NUL, or no randomness for the salt).
std::string HashPassword(const std::string& password);
// True only when the password gives this hash. A damaged or foreign hash
// matches nothing.
bool PasswordMatchesHash(const std::string& password, const std::string& hash);

// ScreenSaveUsePassword is set to a non-zero value.
bool SaverPasswordWanted();
// Stores a new password (its hash) and turns asking on; an empty password
// removes the hash and turns asking off. False when the store could not be
// written (then asking is left as it was).
bool SetSaverPassword(const std::string& password);

// Asks for the password when one is wanted and set; answers non-zero when the
// saver may close, 0 for a wrong password, Cancel, or a stored hash that
// cannot be checked.
int VerifySaverPassword(WindowHandle owner);
// Old / new / confirm; answers 1 when a new password was stored, else 0.
int ChangeSaverPasswordDialog(WindowHandle owner);

// Control ids of the two dialogs (for drivers and tests).
constexpr int kIdPassword = 1001;         // verify: the password
constexpr int kIdOldPassword = 1002;      // change: the current password
constexpr int kIdNewPassword = 1003;      // change: the new one
constexpr int kIdConfirmPassword = 1004;  // change: the new one again

}  // namespace plat
