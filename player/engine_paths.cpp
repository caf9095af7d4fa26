/*
 * Converts between local paths and file URLs in buffers the caller supplies. Both directions work
 * out the full size first and write to the buffer only when it fits, so a first call with a small
 * buffer serves to ask for the size.
 */
#include "player/engine_paths.h"

#include <strings.h>

#include <cstring>

#include "player/engine_errors.h"

namespace {

constexpr char kFileScheme[] = "file://";
constexpr size_t kSchemeLength = 7;

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

int32_t CurrentDriveNumber() { return 3; }

int32_t PathToUrl(const char* path, char* buffer, uint32_t* length, int32_t drive) {
  if (!path || !buffer || !length) return kError_BadParameter;
  // A DOS path rooted without a drive gets the current drive's letter.
  bool addDrive = path[0] == '\\' && path[1] != '\\' && drive >= 1 && drive <= 26;
  size_t pathLength = strlen(path);
  size_t need = pathLength + (addDrive ? 2 : 0) + kSchemeLength + 1;
  if (need > UINT32_MAX) return kError_BadParameter;
  if (*length < need) {
    *length = static_cast<uint32_t>(need);
    return kError_BufferTooSmall;
  }
  char* out = buffer;
  memcpy(out, kFileScheme, kSchemeLength);
  out += kSchemeLength;
  if (addDrive) {
    *out++ = static_cast<char>('A' + drive - 1);
    *out++ = '|';
  }
  memcpy(out, path, pathLength + 1);
  // The drive's colon sits just after the first path character, at index 8 of the URL. A path that
  // was given a drive above starts with '\' and so never matches here.
  if (pathLength >= 2 && path[1] == ':' && IsDriveLetter(path[0])) buffer[kSchemeLength + 1] = '|';
  for (char* p = buffer; *p; ++p)
    if (*p == '\\') *p = '/';
  *length = static_cast<uint32_t>(need);
  return kError_Success;
}

int32_t UrlToPath(const char* url, char* buffer, uint32_t* length) {
  if (!url || !buffer || !length) return kError_BadParameter;
  if (strncasecmp(url, kFileScheme, kSchemeLength) != 0) return kError_BadParameter;
  const char* rest = url + kSchemeLength;
  size_t restLength = strlen(rest);
  size_t need = restLength + 1;
  if (need > UINT32_MAX) return kError_BadParameter;
  if (*length < need) {
    *length = static_cast<uint32_t>(need);
    return kError_BufferTooSmall;
  }
  memcpy(buffer, rest, need);
  // Only a drive form has its slashes turned: "C|/x" becomes "C:\x", while "/home/x" stays as it
  // is.
  if (restLength >= 2 && (buffer[1] == '|' || buffer[1] == ':') && IsDriveLetter(buffer[0])) {
    buffer[1] = ':';
    for (char* p = buffer; *p; ++p)
      if (*p == '/') *p = '\\';
  }
  *length = static_cast<uint32_t>(need);
  return kError_Success;
}
