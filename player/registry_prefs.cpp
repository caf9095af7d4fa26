/*
 * Keeps the player's preferences as text and 32-bit values under a per-user registry key. The
 * default constructor opens the key, lets CheckInstallDirectory refresh the stored folders or
 * create the key, and then fills in defaults. Text goes through GetString and SetString, while
 * bools and ints are converted and passed to ReadDword and WriteDword. These accessors share
 * `key`; while it is null they return kError_PrefsUnavailable, so a failed open shows up as an
 * error code on each access and not at construction.
 */
#include <cstring>
#include <string>

#include "platform/sys/paths.h"
#include "player/engine_errors.h"
#include "player/player_prefs.h"
#include "player/engine_local.h"

namespace {

// The current folder joined with a name, in the folder's own separator style.
std::string InFolder(const std::string& folder, const char* name) {
  // Only a leading '/' selects forward slashes: "/opt/p" with "db" gives "/opt/p/db", while "C:\p"
  // gives "C:\p\db".
  char separator = !folder.empty() && folder[0] == '/' ? '/' : '\\';
  // A folder such as "C:\" already ends in a separator, and a second one must not be added.
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + name;
  return folder + separator + name;
}

int32_t ResultCode(plat::RegistryResult rc) {
  switch (rc) {
    case plat::kRegOk: return kError_Success;
    case plat::kRegNotFound: return kError_NoPreferenceValue;
    case plat::kRegMoreData: return kError_BufferTooSmall;
    default: return kError_Unknown;
  }
}

}  // namespace

// The order matters: CheckInstallDirectory may be the step that creates the key, and without one
// WriteMissingDefaults would have nowhere to store its values.
RegistryPlayerPrefs::RegistryPlayerPrefs() {
  std::string path = std::string(kProductKey) + "\\" + kComponent;
  if (plat::OpenRegistryKey(plat::kRegistryCurrentUser, path.c_str(), &key) != plat::kRegOk)
    key = nullptr;
  CheckInstallDirectory();
  WriteMissingDefaults();
  Commit();
}

RegistryPlayerPrefs::~RegistryPlayerPrefs() {
  if (key) plat::CloseRegistryKey(key);
}

// With a key, the current folder is recorded only when the program file is in it and the stored
// value is absent or different, so a start from an unrelated folder leaves the stored paths alone.
// Any other read result, such as a stored path too long for the 260-byte buffer, also changes
// nothing. Without a key this only tries to create one.
void RegistryPlayerPrefs::CheckInstallDirectory() {
  std::string cwd = plat::GetCurrentFolder();
  if (key) {
    char installed[260];
    uint32_t size = sizeof installed;
    int32_t rc = GetString("InstallDirectory", installed, &size);
    if (plat::FileExists(InFolder(cwd, "melodeck.exe")) &&
        (rc == kError_NoPreferenceValue || (rc == kError_Success && cwd != installed))) {
      SetString("InstallDirectory", cwd.c_str());
      SetString("DatabaseDirectory", InFolder(cwd, "db").c_str());
    }
    return;
  }
  // Made one level at a time, as the key's parents may exist already.
  plat::RegistryKey maker = nullptr, product = nullptr, component = nullptr;
  if (plat::CreateRegistryKey(plat::kRegistryCurrentUser, "SOFTWARE\\Quillmar", &maker) ==
      plat::kRegOk) {
    if (plat::CreateRegistryKey(maker, "skyrondo", &product) == plat::kRegOk) {
      // Only this innermost handle stays open: it becomes `key`, which the destructor closes. The
      // two parents are closed below whether or not their child could be made.
      if (plat::CreateRegistryKey(product, kComponent, &component) == plat::kRegOk)
        key = component;
      plat::CloseRegistryKey(product);
    }
    plat::CloseRegistryKey(maker);
  }
}

int32_t RegistryPlayerPrefs::WriteMissingDefaults() {
  std::string cwd = plat::GetCurrentFolder();
  std::string music = InFolder(cwd, "mmp");
  std::string database = InFolder(cwd, "mdb");
  // The table borrows the c_str pointers of the three local strings, so they must stay alive and
  // unchanged until WriteDefaults returns.
  const PrefDefault registryPart[] = {
      {PrefDefault::kText, "InstallDirectory", cwd.c_str(), 0},
      {PrefDefault::kText, "SaveMusicDirectory", music.c_str(), 0},
      {PrefDefault::kText, "DatabaseDirectory", database.c_str(), 0},
      {PrefDefault::kText, "UI", "melodeck.ui", 0},
      {PrefDefault::kText, "PMO", "soundcard.pmo", 0},
      {PrefDefault::kText, "OpenSaveDirectory", cwd.c_str(), 0},
      {PrefDefault::kBool, "StayOnTop", nullptr, 0},
      {PrefDefault::kBool, "LiveInTray", nullptr, 0},
  };
  WriteDefaults(*this, registryPart, sizeof registryPart / sizeof registryPart[0], 1024);
  return PlayerPrefs::WriteMissingDefaults();
}

// Opens the component's key and creates it only if the open fails. A null or empty name, or a
// failure of both calls, hands on a null key, so the caller still gets an object.
PlayerPrefs* RegistryPlayerPrefs::OpenComponentPrefs(const char* component) {
  plat::RegistryKey componentKey = nullptr;
  if (component && *component) {
    std::string path = std::string(kProductKey) + "\\" + component;
    if (plat::OpenRegistryKey(plat::kRegistryCurrentUser, path.c_str(), &componentKey) !=
            plat::kRegOk &&
        plat::CreateRegistryKey(plat::kRegistryCurrentUser, path.c_str(), &componentKey) !=
            plat::kRegOk)
      componentKey = nullptr;
  }
  return new RegistryPlayerPrefs(componentKey);
}

// On entry *size is the buffer's capacity; on success it is the text length with its NUL. A null
// buffer is accepted only with *size 0 and asks for the size, which is answered with
// kError_BufferTooSmall when the value exists as text.
int32_t RegistryPlayerPrefs::GetString(const char* name, char* buffer, uint32_t* size) {
  if (!name || !size || (!buffer && *size != 0)) return kError_BadParameter;
  if (buffer) buffer[0] = '\0';
  if (!key) return kError_PrefsUnavailable;
  uint32_t type = 0;
  uint32_t capacity = *size;
  plat::RegistryResult rc = plat::QueryRegistryValue(key, name, &type, buffer, size);
  // The type is checked before the result code, so that a long value of another type is reported
  // as unreadable and not as a buffer to enlarge.
  if ((rc == plat::kRegOk || rc == plat::kRegMoreData) && type != plat::kRegString) {
    if (buffer) buffer[0] = '\0';
    return kError_Unknown;
  }
  if (rc != plat::kRegOk) {
    if (buffer && capacity) buffer[0] = '\0';
    return ResultCode(rc);
  }
  if (!buffer) return kError_BufferTooSmall;  // a size query
  // The stored text may lack its NUL; the caller always gets one.
  uint32_t n = *size;
  // Three stored bytes "abc" without a NUL need four: a capacity of 4 gets the NUL at index 3, a
  // capacity of 3 gets kError_BufferTooSmall with *size set to 4.
  if (n == 0 || buffer[n - 1] != '\0') {
    if (n >= capacity) {
      *size = n + 1;
      buffer[0] = '\0';
      return kError_BufferTooSmall;
    }
    buffer[n] = '\0';
    *size = n + 1;
  }
  return kError_Success;
}

int32_t RegistryPlayerPrefs::SetString(const char* name, const char* value) {
  if (!name || !value) return kError_BadParameter;
  if (!key) return kError_PrefsUnavailable;
  size_t length = strlen(value) + 1;
  if (length > UINT32_MAX) return kError_BadParameter;
  return plat::SetRegistryValue(key, name, plat::kRegString, value,
                                static_cast<uint32_t>(length)) == plat::kRegOk
             ? kError_Success
             : kError_Unknown;
}

// Assembles the value from four bytes, lowest first, whatever the machine's byte order: 01 02 00
// 00 gives 1 + 2 * 256 = 513. On failure *value is left untouched, so a caller may preset it.
int32_t RegistryPlayerPrefs::ReadDword(const char* name, uint32_t* value) {
  if (!name || !value) return kError_BadParameter;
  if (!key) return kError_PrefsUnavailable;
  uint8_t bytes[4];
  uint32_t size = sizeof bytes;
  uint32_t type = 0;
  plat::RegistryResult rc = plat::QueryRegistryValue(key, name, &type, bytes, &size);
  if ((rc == plat::kRegOk || rc == plat::kRegMoreData) && type != plat::kRegDword)
    return kError_Unknown;  // a value of another type is not this one's to read
  if (rc != plat::kRegOk) return ResultCode(rc);
  if (size != 4) return kError_Unknown;
  *value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return kError_Success;
}

int32_t RegistryPlayerPrefs::WriteDword(const char* name, uint32_t value) {
  if (!name) return kError_BadParameter;
  if (!key) return kError_PrefsUnavailable;
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return plat::SetRegistryValue(key, name, plat::kRegDword, bytes, 4) == plat::kRegOk
             ? kError_Success
             : kError_Unknown;
}

// Any non-zero word counts as true. A null `value` is allowed and just tells whether the entry can
// be read.
int32_t RegistryPlayerPrefs::ReadBool(const char* name, bool* value) {
  uint32_t word = 0;
  int32_t rc = ReadDword(name, &word);
  if (rc == kError_Success && value) *value = word != 0;
  return rc;
}

int32_t RegistryPlayerPrefs::WriteBool(const char* name, bool value) {
  return WriteDword(name, value ? 1 : 0);
}

int32_t RegistryPlayerPrefs::ReadInt(const char* name, int32_t* value) {
  uint32_t word = 0;
  int32_t rc = ReadDword(name, &word);
  if (rc == kError_Success && value) *value = static_cast<int32_t>(word);
  return rc;
}

// The cast keeps the bit pattern, so -1 is stored as 0xFFFFFFFF and ReadInt turns it back into -1.
int32_t RegistryPlayerPrefs::WriteInt(const char* name, int32_t value) {
  return WriteDword(name, static_cast<uint32_t>(value));
}
