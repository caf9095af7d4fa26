#pragma once
// The C interface of the engine's plug-in libraries. A library exports
//   uint32_t PluginInterfaceVersion(void);   answering kPluginInterfaceVersion
//   const PluginObject* Initialize(void* engineContext);   null for none
// and, optionally, const char* PluginProductName(void). A library that
// answers another version, or lacks either entry, is not loaded.
#include <cstdint>

extern "C" {

enum { kPluginInterfaceVersion = 1 };

// What a metadata source fills in.
struct PluginMetaData {
  char artist[256], album[256], title[256], comment[256], genre[64], format[32];
  int32_t year, track, time, size;
};

struct PluginFormat {
  char extension[32];
  char description[256];
};

struct PluginDevice {
  char name[256];
  char description[256];
  int32_t numbers[5];
};

// Adds one playlist entry (a path or URL) for a playlist reader.
typedef void (*PluginAddItem)(void* list, const char* url);

// One plug-in object. Entries a kind does not have are null.
struct PluginObject {
  uint32_t version;  // kPluginInterfaceVersion
  void* self;
  void (*destroy)(void* self);
  // Metadata source.
  int32_t (*readMetadata)(void* self, const char* url, PluginMetaData* out);
  int32_t (*priority)(void* self);
  // Playlist reader: 0 while the index names a format.
  int32_t (*enumerateFormats)(void* self, PluginFormat* out, int32_t index);
  int32_t (*readPlaylist)(void* self, const char* url, PluginAddItem add, void* list,
                          int32_t reserved1, int32_t reserved2);
  // Portable player: 0 while the index names a device.
  int32_t (*enumerateDevices)(void* self, PluginDevice* out, int32_t index);
};

typedef uint32_t (*PluginVersionEntry)(void);
typedef const PluginObject* (*PluginInitializeEntry)(void* engineContext);
typedef const char* (*PluginProductNameEntry)(void);
}
