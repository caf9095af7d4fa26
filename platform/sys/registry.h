#pragma once
#include <cstdint>
#include <string>

namespace plat {

// The registry store: keys and values kept in one file of the program's own
// under $XDG_CONFIG_HOME, written atomically after every change. Key and value
// names are compared ignoring case. Keys are paths with '\' separators below
// one of the two roots. An empty value name is the key's default value.

struct RegistryKeyObject;
using RegistryKey = RegistryKeyObject*;
extern const RegistryKey kRegistryCurrentUser;
extern const RegistryKey kRegistryLocalMachine;

enum RegistryValueType : uint32_t {
  kRegNone = 0,
  kRegString = 1,   // text with its NUL
  kRegBinary = 3,
  kRegDword = 4,    // 4 bytes, little-endian
};

enum RegistryResult : long {
  kRegOk = 0,
  kRegNotFound = 2,
  kRegAccessDenied = 5,
  kRegBadParameter = 87,
  kRegMoreData = 234,       // the buffer is too small; size holds what is needed
  kRegNoMoreItems = 259,
  kRegKeyDeleted = 1018,    // the handle's key was deleted since it was opened
  kRegIoFailed = 1117,      // the store file could not be written
};

RegistryResult OpenRegistryKey(RegistryKey parent, const char* subKey, RegistryKey* out);
// Opens the key, making it and every missing key above it.
RegistryResult CreateRegistryKey(RegistryKey parent, const char* subKey, RegistryKey* out,
                                 bool* created = nullptr);
RegistryResult CloseRegistryKey(RegistryKey key);
// Deletes the key and everything below it.
RegistryResult DeleteRegistryKey(RegistryKey parent, const char* subKey);

// With data null (or *size 0) answers the size needed. A buffer too small gives
// kRegMoreData with *size set to the size needed and nothing copied.
RegistryResult QueryRegistryValue(RegistryKey key, const char* name, uint32_t* type,
                                  void* data, uint32_t* size);
RegistryResult SetRegistryValue(RegistryKey key, const char* name, uint32_t type,
                                const void* data, uint32_t size);
RegistryResult DeleteRegistryValue(RegistryKey key, const char* name);

// Enumeration in name order; kRegNoMoreItems past the end.
RegistryResult EnumRegistryKey(RegistryKey key, uint32_t index, std::string* name);
RegistryResult EnumRegistryValue(RegistryKey key, uint32_t index, std::string* name,
                                 uint32_t* type);

// Convenience over the above: a path below a root, one value.
bool ReadRegistryString(RegistryKey root, const char* path, const char* name, std::string* out);
bool ReadRegistryDword(RegistryKey root, const char* path, const char* name, uint32_t* out);
bool WriteRegistryString(RegistryKey root, const char* path, const char* name,
                         const std::string& value);
bool WriteRegistryDword(RegistryKey root, const char* path, const char* name, uint32_t value);

// Tests: forget everything held in memory and read the store file again
// (after changing $XDG_CONFIG_HOME, say).
void ReloadRegistryForTesting();

}  // namespace plat
