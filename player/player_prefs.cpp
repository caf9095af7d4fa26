/*
 * Builds typed preference access on a store that reads and writes texts by name. Booleans and
 * integers travel through GetString and SetString as short texts, and a text that does not parse
 * is answered with kError_NoPreferenceValue, the code that also stands for a missing value.
 * WriteDefaults relies on that code: it probes each table row with the read of its type and fills
 * in the default when the code comes back. The named getters and setters supply the keys, and some
 * of them hold the result to a range.
 */
#include "player/player_prefs.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "player/engine_errors.h"
#include "player/engine_local.h"

// The 55 names fill the array exactly. One more will not compile until kNameCount is raised; one
// fewer leaves a null pointer in the last slot.
const char* const PlayerPrefs::kNames[PlayerPrefs::kNameCount] = {
    "InstallDirectory", "LibraryPath", "UI", "TextUI", "MusicBrowserUI", "DownloadManagerUI",
    "ToolbarUI", "PMO", "ALSADevice", "EsounDHost", "OpenSaveDirectory", "StayOnTop",
    "LiveInTray", "InputBufferSize", "OutputBufferSize", "StreamBufferInterval",
    "DecoderThreadPriority", "SaveStreams", "SaveStreamsDirectory", "UseProxy", "ProxyHost",
    "PreBuffer", "UseAlternateNIC", "AlternateNICAddress", "UseTitleStreaming", "ThemePath",
    "MainWindowPos", "ThemeDefaultFont", "SaveMusicDirectory", "DatabaseDirectory",
    "CheckForUpdates", "PlaylistRepeat", "PlaylistShuffle", "TimeDisplay", "Volume", "UserName",
    "ReclaimFiletypes", "AskToReclaimFiletypes", "UsersPortablePlayers", "ShowToolbarTextLabels",
    "ShowToolbarImages", "SaveCurrentPlaylistOnExit", "ViewMusicBrowser", "WindowMode", "Welcome",
    "PlayImmediately", "NumberOfURLsToRemember", "ConvertUnderscoresToSpaces",
    "AllowMultipleInstances", "UseDebugLog", "LogMain", "LogDecode", "LogInput", "LogOutput",
    "LogPerformance",
};

// A row whose read or write fails does not stop the others, and the result is kError_Success
// either way.
int32_t WriteDefaults(PlayerPrefs& prefs, const PrefDefault* table, size_t count,
                      uint32_t textBufferSize) {
  char text[1024];
  // GetString is told this size, so it must not exceed the local buffer.
  if (textBufferSize > sizeof text) textBufferSize = sizeof text;
  for (size_t i = 0; i < count; ++i) {
    const PrefDefault& d = table[i];
    int32_t rc;
    switch (d.kind) {
      case PrefDefault::kText: {
        // Set afresh for each row, because GetString overwrites it with the bytes the value needs.
        uint32_t size = textBufferSize;
        rc = prefs.GetString(d.name, text, &size);
        if (rc == kError_NoPreferenceValue) prefs.SetString(d.name, d.text);
        break;
      }
      case PrefDefault::kBool: {
        bool value;
        rc = prefs.ReadBool(d.name, &value);
        if (rc == kError_NoPreferenceValue) prefs.WriteBool(d.name, d.number != 0);
        break;
      }
      case PrefDefault::kInt: {
        int32_t value;
        rc = prefs.ReadInt(d.name, &value);
        if (rc == kError_NoPreferenceValue) prefs.WriteInt(d.name, d.number);
        break;
      }
    }
  }
  return kError_Success;
}

int32_t PlayerPrefs::WriteMissingDefaults() {
  return WriteDefaults(*this, kBasePrefDefaults, kBasePrefDefaultCount, 255);
}

namespace {
// Typed values of a text store are short texts.
constexpr uint32_t kTypedTextSize = 32;

// The 32 bytes include the terminator. The last byte is forced to zero so that the callers' string
// functions stop inside the buffer even when GetString fills it.
int32_t ReadShortText(PlayerPrefs& prefs, const char* name, char (&text)[kTypedTextSize]) {
  uint32_t size = kTypedTextSize;
  int32_t rc = prefs.GetString(name, text, &size);
  text[kTypedTextSize - 1] = '\0';
  return rc;
}
}  // namespace

// Case does not matter, but only the two words count: "yes" or "1" gives false with
// kError_NoPreferenceValue, so WriteDefaults would replace such a text with the default.
int32_t PlayerPrefs::ReadBool(const char* name, bool* value) {
  if (!value) return kError_BadParameter;
  *value = false;
  char text[kTypedTextSize];
  int32_t rc = ReadShortText(*this, name, text);
  if (rc != kError_Success) return rc;
  if (strcasecmp(text, "true") == 0) {
    *value = true;
    return kError_Success;
  }
  if (strcasecmp(text, "false") == 0) return kError_Success;
  return kError_NoPreferenceValue;
}

int32_t PlayerPrefs::WriteBool(const char* name, bool value) {
  return SetString(name, value ? "true" : "false");
}

// The whole text must be a decimal number. "abc" leaves -1 and "42abc" leaves 42, but both answer
// kError_NoPreferenceValue, so callers must check the result before using the value.
int32_t PlayerPrefs::ReadInt(const char* name, int32_t* value) {
  if (!value) return kError_BadParameter;
  *value = -1;
  char text[kTypedTextSize];
  int32_t rc = ReadShortText(*this, name, text);
  if (rc != kError_Success) return rc;
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an older ERANGE would otherwise reject a
  // good number.
  errno = 0;
  long number = strtol(text, &end, 10);
  // Where long has 64 bits, 3000000000 parses without ERANGE and is caught by the range
  // comparison; where it has 32 bits, ERANGE catches it.
  if (end == text || errno == ERANGE || number < INT32_MIN || number > INT32_MAX)
    return kError_NoPreferenceValue;
  *value = static_cast<int32_t>(number);
  return *end ? kError_NoPreferenceValue : kError_Success;
}

int32_t PlayerPrefs::WriteInt(const char* name, int32_t value) {
  // The longest text, "-2147483648", takes 12 bytes with its terminator.
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  return SetString(name, text);
}

// Answers a count rather than an error code, so callers compare with 1. The size is copied because
// GetString writes to it.
int32_t PlayerPrefs::BeginPluginDirs(char* buffer, uint32_t size) {
  uint32_t length = size;
  return GetString("InstallDirectory", buffer, &length) == kError_Success ? 1 : 0;
}

int32_t PlayerPrefs::NextPluginDir(char* buffer, uint32_t size) {
  if (buffer && size) buffer[0] = '\0';
  return kError_NoMoreLibDirs;
}

int32_t PlayerPrefs::EndPluginDirs() { return kError_Success; }

int32_t PlayerPrefs::GetInstallDirectory(char* buffer, uint32_t* size) {
  return GetString("InstallDirectory", buffer, size);
}
namespace {
// Limits only a successful read and leaves the stored preference as it is. With the input buffer's
// range of 16 to 65536, a stored 8 comes back as 16 and 100000 as 65536.
int32_t ReadClamped(PlayerPrefs& prefs, const char* name, int32_t* value, int32_t low,
                    int32_t high) {
  int32_t rc = prefs.ReadInt(name, value);
  if (rc == kError_Success && value) *value = *value < low ? low : *value > high ? high : *value;
  return rc;
}
}  // namespace

int32_t PlayerPrefs::GetInputBufferSize(int32_t* kb) {
  return ReadClamped(*this, "InputBufferSize", kb, kMinInputBufferKB, kMaxInputBufferKB);
}
int32_t PlayerPrefs::GetOutputBufferSize(int32_t* kb) {
  return ReadClamped(*this, "OutputBufferSize", kb, kMinOutputBufferKB, kMaxOutputBufferKB);
}
int32_t PlayerPrefs::GetStreamBufferInterval(int32_t* s) {
  return ReadClamped(*this, "StreamBufferInterval", s, 0, kMaxStreamBufferSeconds);
}
// Unlike the sizes above, this index and the repeat mode below come back as stored, without a
// range check.
int32_t PlayerPrefs::GetDecoderThreadPriority(int32_t* index) {
  return ReadInt("DecoderThreadPriority", index);
}
int32_t PlayerPrefs::GetPlaylistRepeat(int32_t* mode) { return ReadInt("PlaylistRepeat", mode); }
int32_t PlayerPrefs::SetPlaylistRepeat(int32_t mode) { return WriteInt("PlaylistRepeat", mode); }
int32_t PlayerPrefs::GetPlaylistShuffle(bool* shuffle) {
  return ReadBool("PlaylistShuffle", shuffle);
}
int32_t PlayerPrefs::SetPlaylistShuffle(bool shuffle) {
  return WriteBool("PlaylistShuffle", shuffle);
}
