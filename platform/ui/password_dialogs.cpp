// The screen-saver password in the registry store and its two dialogs.
#include <string>

#include "platform/sys/registry.h"
#include "platform/ui/message_box.h"
#include "platform/ui/password.h"

namespace plat {
namespace {

// Well beyond any yescrypt text; a longer value is damage, not a hash.
constexpr uint32_t kMaxStoredHash = 512;

// The state decides how the dialogs behave: kNone lets VerifySaverPassword pass without asking,
// kPresent makes both dialogs check the typed password, and kDamaged still asks on closing but
// waives the old password on a change.
enum class StoredHash { kNone, kPresent, kDamaged };

// Fills hash only for kPresent; in the other states the caller's string stays as it was.
StoredHash ReadStoredHash(std::string* hash) {
  RegistryKey key = nullptr;
  if (OpenRegistryKey(kRegistryCurrentUser, kSaverPasswordKey, &key) != kRegOk) {
    return StoredHash::kNone;
  }
  uint32_t type = 0, size = 0;
  // The first query passes no buffer and asks for type and size, so the length is checked against
  // kMaxStoredHash before memory is set aside for it.
  RegistryResult r = QueryRegistryValue(key, kSaverPasswordHashValue, &type, nullptr, &size);
  // Starts at damaged, so a wrong type, a zero or excessive size, a failed second read or an empty
  // text all end there without a branch of their own.
  StoredHash state = StoredHash::kDamaged;
  if (r == kRegNotFound) {
    state = StoredHash::kNone;
  } else if (r == kRegOk && type == kRegString && size > 0 && size <= kMaxStoredHash) {
    std::string buffer(size, '\0');
    // The value may change between the two queries, so the size reported by the second is checked
    // again before the buffer is cut to it.
    if (QueryRegistryValue(key, kSaverPasswordHashValue, &type, buffer.data(), &size) == kRegOk &&
        size <= buffer.size()) {
      buffer.resize(size);
      // Cuts at the first NUL: "$y$abc" stored with its terminator is 7 bytes and becomes 6.
      // PasswordMatchesHash refuses a hash holding a NUL, so a terminator left in place would make
      // the right password fail.
      buffer.resize(buffer.find('\0') == std::string::npos ? buffer.size() : buffer.find('\0'));
      if (!buffer.empty()) {
        *hash = buffer;
        state = StoredHash::kPresent;
      }
    }
  }
  CloseRegistryKey(key);
  return state;
}

bool RemoveStoredHash() {
  RegistryKey key = nullptr;
  if (OpenRegistryKey(kRegistryCurrentUser, kSaverPasswordKey, &key) != kRegOk) return true;
  RegistryResult r = DeleteRegistryValue(key, kSaverPasswordHashValue);
  CloseRegistryKey(key);
  // A value that was already absent counts as removed, so clearing the password twice succeeds.
  return r == kRegOk || r == kRegNotFound;
}

// The ids here are those the procedure in VerifySaverPassword reads. The edit and Cancel both end
// at 193 (7 + 186 and 143 + 50), which leaves the left margin of 7 on the right of the 200 width
// too.
DialogTemplate VerifyTemplate() {
  DialogTemplate t;
  t.caption = "Screen Saver";
  t.width = 200;
  t.height = 70;
  t.style = kDlgCentred | kDlgTopmost;
  t.controls = {
      {kStaticId, ControlKind::kStatic, 7, 7, 186, 10, "Type your screen saver password:", 0},
      {kIdPassword, ControlKind::kEdit, 7, 20, 186, 12, "", kCtlPassword},
      {IDOK, ControlKind::kPushButton, 90, 48, 50, 14, "OK", kCtlDefaultButton},
      {IDCANCEL, ControlKind::kPushButton, 143, 48, 50, 14, "Cancel", 0},
  };
  return t;
}

// Edit rows are 18 apart (7, 25, 43), with each label 2 lower than its edit. The edits and Cancel
// end at 213, 7 short of the width; keep that when moving controls.
DialogTemplate ChangeTemplate() {
  DialogTemplate t;
  t.caption = "Change Password";
  t.width = 220;
  t.height = 110;
  t.style = kDlgCentred | kDlgTopmost;
  t.controls = {
      {kStaticId, ControlKind::kStatic, 7, 9, 88, 10, "Old password:", 0},
      {kIdOldPassword, ControlKind::kEdit, 97, 7, 116, 12, "", kCtlPassword},
      {kStaticId, ControlKind::kStatic, 7, 27, 88, 10, "New password:", 0},
      {kIdNewPassword, ControlKind::kEdit, 97, 25, 116, 12, "", kCtlPassword},
      {kStaticId, ControlKind::kStatic, 7, 45, 88, 10, "Confirm new password:", 0},
      {kIdConfirmPassword, ControlKind::kEdit, 97, 43, 116, 12, "", kCtlPassword},
      {IDOK, ControlKind::kPushButton, 110, 88, 50, 14, "OK", kCtlDefaultButton},
      {IDCANCEL, ControlKind::kPushButton, 163, 88, 50, 14, "Cancel", 0},
  };
  return t;
}

// Takes a password out of its edit, leaving the edit empty.
std::string TakeText(DialogHandle dialog, int id) {
  std::string text = GetDialogItemText(dialog, id);
  SetDialogItemText(dialog, id, "");
  return text;
}

}  // namespace

bool SaverPasswordWanted() {
  uint32_t use = 0;
  // A value that cannot be read counts as not wanted.
  return ReadRegistryDword(kRegistryCurrentUser, kSaverPasswordKey, kSaverUsePasswordValue, &use) &&
         use != 0;
}

bool SetSaverPassword(const std::string& password) {
  if (password.empty()) {
    // Stop asking first: a hash left behind then does no harm.
    if (!WriteRegistryDword(kRegistryCurrentUser, kSaverPasswordKey, kSaverUsePasswordValue, 0)) {
      return false;
    }
    return RemoveStoredHash();
  }
  // Hashing comes before any write, so a password that cannot be hashed leaves the store
  // untouched.
  std::string hash = HashPassword(password);
  if (hash.empty()) return false;
  // The hash goes first and && stops at a failure, so asking is not turned on when the new hash
  // could not be written.
  return WriteRegistryString(kRegistryCurrentUser, kSaverPasswordKey, kSaverPasswordHashValue,
                             hash) &&
         WriteRegistryDword(kRegistryCurrentUser, kSaverPasswordKey, kSaverUsePasswordValue, 1);
}

// Gives one attempt per call: a wrong password ends the dialog with 0 and is not asked for again.
// The procedure may hold hash by reference because RunModalDialog returns before this function
// does.
int VerifySaverPassword(WindowHandle owner) {
  if (!SaverPasswordWanted()) return 1;
  std::string hash;
  StoredHash stored = ReadStoredHash(&hash);
  if (stored == StoredHash::kNone) return 1;  // asking is on, but no password was ever set
  // A damaged hash still shows the dialog; nothing typed can match it.
  auto proc = [&hash](DialogHandle d, uint32_t msg, WParam w, LParam) -> intptr_t {
    if (msg == WM_INITDIALOG) return 1;
    if (msg != WM_COMMAND) return 0;
    switch (LowWord(w)) {
      case IDOK:
        // With a damaged hash the string is still empty, and PasswordMatchesHash refuses anything
        // no longer than its "$y$" prefix.
        EndDialog(d, PasswordMatchesHash(TakeText(d, kIdPassword), hash) ? 1 : 0);
        return 1;
      case IDCANCEL:
        EndDialog(d, 0);
        return 1;
    }
    return 0;
  };
  return RunModalDialog(owner, VerifyTemplate(), proc) != 0 ? 1 : 0;
}

// Unlike the verify dialog, this one stays open after a wrong old password or a mismatch: those
// paths return without EndDialog, so the person can type again.
int ChangeSaverPasswordDialog(WindowHandle owner) {
  std::string hash;
  // A damaged hash cannot be checked, so it cannot guard its own change
  // either: the person could otherwise never leave that state.
  bool needOld = ReadStoredHash(&hash) == StoredHash::kPresent;
  auto proc = [&](DialogHandle d, uint32_t msg, WParam w, LParam) -> intptr_t {
    if (msg == WM_INITDIALOG) {
      // Without a checkable hash there is nothing to compare the old password with, so its field
      // is disabled and the check on OK is skipped.
      EnableDialogItem(d, kIdOldPassword, needOld);
      return 1;
    }
    if (msg != WM_COMMAND) return 0;
    const char* caption = "Change Password";
    switch (LowWord(w)) {
      case IDOK: {
        // A refused attempt leaves no password behind in the fields.
        std::string old = TakeText(d, kIdOldPassword);
        std::string fresh = TakeText(d, kIdNewPassword);
        std::string confirm = TakeText(d, kIdConfirmPassword);
        if (needOld && !PasswordMatchesHash(old, hash)) {
          ShowDialogMessageBox(d, "The old password is not correct.", caption,
                               MB_OK | MB_ICONWARNING);
          return 1;
        }
        // Two empty new fields are equal and go on to SetSaverPassword, which then turns the
        // password off.
        if (fresh != confirm) {
          ShowDialogMessageBox(d, "The new passwords do not match. Type them again.", caption,
                               MB_OK | MB_ICONWARNING);
          return 1;
        }
        if (!SetSaverPassword(fresh)) {
          ShowDialogMessageBox(d, "The new password could not be saved.", caption,
                               MB_OK | MB_ICONERROR);
          // A failed save closes the dialog with 0, so the caller does not take it for a change.
          EndDialog(d, 0);
          return 1;
        }
        EndDialog(d, 1);
        return 1;
      }
      case IDCANCEL:
        EndDialog(d, 0);
        return 1;
    }
    return 0;
  };
  return RunModalDialog(owner, ChangeTemplate(), proc) == 1 ? 1 : 0;
}

}  // namespace plat
