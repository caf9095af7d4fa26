#pragma once
// The user's settings: one store per process (gSettings), kept in the settings
// file "skyrondo.ini" in the install folder. The file is the store's 3520-byte
// image, the music player's record and the aircraft list, little-endian.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "frame/mp3_player_config.h"
#include "frame/string_list.h"
#include "platform/gfx/gfx_types.h"

constexpr uint32_t kSettingsImageSize = 3520;
constexpr uint32_t kSettingsFileLimit = 103520;  // the whole file, lists included
constexpr uint32_t kSettingsLayoutVersion = 3572;
constexpr uint32_t kSettingsChecksumSeed = 0x5EED0DB1;
constexpr char kSettingsFileName[] = "skyrondo.ini";
constexpr char kSettingsRegistryKey[] = "Software\\Quillmar\\skyrondo";
constexpr int kTerrainNameSize = 64;

// optionFlags bits.
constexpr uint32_t kOptionCrossfade = 0x02;
constexpr uint32_t kOptionBlackfade = 0x04;
constexpr uint32_t kOptionHideFlag = 0x08;
constexpr uint32_t kOptionSoundEffects = 0x20;

// The fields of the image, in file order. Kept apart from the store so that a
// file is parsed completely before any of it replaces what the store holds.
struct SettingsImage {
  uint32_t checksum = 0;
  uint32_t layoutVersion = kSettingsLayoutVersion;
  int32_t sheetCancelled = 0;
  plat::Guid driverGuid{};  // all zero: the primary display driver
  plat::Guid deviceGuid{};
  int32_t useDesktopMode = 1;
  int32_t displayWidth = 640;
  int32_t displayHeight = 480;
  int32_t displayBpp = 16;
  int32_t wideScreen = 125;
  float viewRange = 0.0f;
  float viewAngle = 0.0f;
  float cloudSpeed = 0.0f;
  uint32_t optionFlags = 0;
  int32_t cloudCount = 0;
  int32_t soundEnabled = 0;
  int32_t ignoreKeys = 0;
  int32_t trailsEnabled = 0;
  int32_t trailLength = 0;
  uint32_t clearColour = 0;
  uint32_t skyColour = 0;
  int32_t randomColours = 0;
  uint32_t fogColour = 0;
  uint32_t cloudColour = 0;
  uint32_t lightColour = 0;
  int32_t saverRunning = 0;
  int32_t alphaReduction = 0;
  int32_t reserved136 = 0;
  int32_t lastFadeKind = 0;
  int32_t reserved144 = 0;
  uint8_t reserved148[220] = {};
  int32_t reserved368 = 0;
  uint8_t reserved372[3072] = {};
  char terrainName[kTerrainNameSize] = {};
  uint32_t reserved3508 = 0;
};

class SettingsStore : public SettingsImage {
 public:
  // Reads "installdir" from the registry store into gInstallDir and makes that
  // folder current; sub-objects stay null until Load.
  SettingsStore();
  virtual ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // Reads the settings file from the current folder; a missing, damaged or
  // foreign file gives the defaults. With a marker (the run switch) and
  // randomColours set, fresh colours are drawn.
  void Load(const char* marker);
  // Writes the settings file (null: skyrondo.ini) in the install folder
  // through a temporary file. Nothing is written while sheetCancelled is set
  // (true). False when the file could not be written or the lists would make
  // it pass kSettingsFileLimit; the old file then stays as it was.
  bool Save(const char* fileName);
  void SetDefaults();
  void Clamp();
  // Takes a file whose checksum and version were verified. False, with the
  // store unchanged, when the image or the streams behind it do not fit the
  // bytes or contradict themselves. *taken receives the bytes used.
  bool CopyFromImage(const uint8_t* bytes, size_t size, uint32_t* taken);

  // The aircraft list in an order of StringList::GetOrder.
  const char* GetAircraftOrder(int mode);
  // terrainName, with "random" replaced by a pick from the terrain folder.
  const char* ResolveTerrainName(int unused);
  int GetAircraftCount() const;
  // The music playlist of the music settings; null when there is none.
  std::unique_ptr<char[]> GetPlaylist();
  void NotifyScene(int phase);
  void StoreDeviceChoice(const plat::Guid* driver, const plat::Guid* device, int desktopMode,
                         int width, int height, int bpp, int wide);
  void ToggleSound();

  std::unique_ptr<StringList> aircraftList;
  std::unique_ptr<Mp3PlayerConfig> mp3Config;
};

// The one store, created by the program's entry; owned by the shell.
extern SettingsStore* gSettings;
// The install folder (the start folder until the registry names another);
// owned by the shell.
extern char gInstallDir[260];

// The checksum of a 3520-byte image (the first 16 bytes are not covered).
uint32_t SettingsChecksum(const uint8_t* image);
