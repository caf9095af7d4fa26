/*
 * Keeps the user's settings in memory and carries them to and from the settings file. The
 * constructor looks up the install folder and makes it current, and Load then reads the file
 * there, checks size, checksum and version, and passes the bytes to CopyFromImage, or falls back
 * to SetDefaults. Clamp runs after loading and before writing, so both directions share one set of
 * limits. Save builds the whole file in memory, with the image first, then the music record and
 * the aircraft list, and puts the checksum in last. WriteImage and ReadImage must list the same
 * fields in the same order.
 */
#include "frame/settings_store.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "frame/resource_pack.h"
#include "frame/settings_bytes.h"
#include "platform/sys/byte_reader.h"
#include "platform/sys/paths.h"
#include "platform/sys/random.h"
#include "platform/sys/registry.h"

// The store and the install folder live with the store, whoever creates it.
SettingsStore* gSettings = nullptr;
// The constructor sizes its registry buffer from this array, so both change together; the header
// repeats the 260.
char gInstallDir[260] = {};

namespace {

// Folder names are relative and end in a backslash; they are looked up from the current folder.
constexpr const char* kAircraftFolder = "aircraft\\";
constexpr const char* kAircraftMask = "*.cu";
constexpr const char* kTerrainFolder = "tem\\";
constexpr const char* kTerrainMask = "*.tem";

// Identifiers are kept in their stored byte order.
void PutGuid(std::vector<uint8_t>& out, const plat::Guid& g) {
  AppendBytes(out, g.bytes.data(), g.bytes.size());
}

bool ReadGuid(plat::ByteReader& in, plat::Guid& g) {
  return in.ReadBytes(g.bytes.data(), g.bytes.size());
}

// The image, field by field at its documented offsets; the object word and
// the two pointer words are written as 0.
void WriteImage(const SettingsImage& s, std::vector<uint8_t>& out) {
  AppendU32(out, 0);
  // This is the checksum of an earlier load or save and merely holds the place at offset 4. Save
  // overwrites it once the image is complete.
  AppendU32(out, s.checksum);
  AppendU32(out, s.layoutVersion);
  AppendI32(out, s.sheetCancelled);
  PutGuid(out, s.driverGuid);
  PutGuid(out, s.deviceGuid);
  AppendI32(out, s.useDesktopMode);
  AppendI32(out, s.displayWidth);
  AppendI32(out, s.displayHeight);
  AppendI32(out, s.displayBpp);
  AppendI32(out, s.wideScreen);
  AppendF32(out, s.viewRange);
  AppendF32(out, s.viewAngle);
  AppendF32(out, s.cloudSpeed);
  AppendU32(out, s.optionFlags);
  AppendI32(out, s.cloudCount);
  AppendI32(out, s.soundEnabled);
  AppendI32(out, s.ignoreKeys);
  AppendI32(out, s.trailsEnabled);
  AppendI32(out, s.trailLength);
  AppendU32(out, s.clearColour);
  AppendU32(out, s.skyColour);
  AppendI32(out, s.randomColours);
  AppendU32(out, s.fogColour);
  AppendU32(out, s.cloudColour);
  AppendU32(out, s.lightColour);
  AppendI32(out, s.saverRunning);
  AppendI32(out, s.alphaReduction);
  AppendI32(out, s.reserved136);
  AppendI32(out, s.lastFadeKind);
  AppendI32(out, s.reserved144);
  // Offset 148: four words, two 16-byte identifiers and 25 more words come before it (16 + 32 +
  // 100).
  AppendBytes(out, s.reserved148, sizeof(s.reserved148));
  AppendI32(out, s.reserved368);
  AppendBytes(out, s.reserved372, sizeof(s.reserved372));
  // Written at its full 64 bytes, including what follows the terminator, which is why code that
  // sets the name zeroes the field first.
  AppendBytes(out, s.terrainName, sizeof(s.terrainName));
  AppendU32(out, s.reserved3508);
  AppendU32(out, 0);  // aircraftList
  AppendU32(out, 0);  // mp3Config
}

// The chain stops at the first read that fails, leaving s partly filled, so callers pass a
// temporary image.
bool ReadImage(plat::ByteReader& in, SettingsImage& s) {
  bool ok = in.Skip(4) && in.ReadU32(s.checksum) && in.ReadU32(s.layoutVersion) &&
            in.ReadI32(s.sheetCancelled) && ReadGuid(in, s.driverGuid) &&
            ReadGuid(in, s.deviceGuid) && in.ReadI32(s.useDesktopMode) &&
            in.ReadI32(s.displayWidth) && in.ReadI32(s.displayHeight) && in.ReadI32(s.displayBpp) &&
            in.ReadI32(s.wideScreen) && in.ReadF32(s.viewRange) && in.ReadF32(s.viewAngle) &&
            in.ReadF32(s.cloudSpeed) && in.ReadU32(s.optionFlags) && in.ReadI32(s.cloudCount) &&
            in.ReadI32(s.soundEnabled) && in.ReadI32(s.ignoreKeys) && in.ReadI32(s.trailsEnabled) &&
            in.ReadI32(s.trailLength) && in.ReadU32(s.clearColour) && in.ReadU32(s.skyColour) &&
            in.ReadI32(s.randomColours) && in.ReadU32(s.fogColour) && in.ReadU32(s.cloudColour) &&
            in.ReadU32(s.lightColour) && in.ReadI32(s.saverRunning) &&
            in.ReadI32(s.alphaReduction) && in.ReadI32(s.reserved136) &&
            in.ReadI32(s.lastFadeKind) && in.ReadI32(s.reserved144);
  // The position checks catch a field added, dropped or resized in one place only. From 148, the
  // 220, 4 and 3072 reserved bytes lead to 3444, where the terrain name starts.
  ok = ok && in.Position() == 148 && in.ReadBytes(s.reserved148, sizeof(s.reserved148)) &&
       in.ReadI32(s.reserved368) && in.ReadBytes(s.reserved372, sizeof(s.reserved372)) &&
       in.Position() == 3444 && in.ReadBytes(s.terrainName, sizeof(s.terrainName)) &&
       in.ReadU32(s.reserved3508) && in.Skip(8);
  // 3444 plus the 64-byte name, one reserved word and the two skipped pointer words makes 3520.
  return ok && in.Position() == kSettingsImageSize;
}

// Puts the bytes together low byte first, so neither the host's byte order nor alignment matters:
// F4 0D 00 00 gives 3572. The caller must have four bytes at p.
uint32_t ReadU32At(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Looks for ".." anywhere, so a name such as "a..b" is refused too. The name must be terminated.
bool HoldsPathParts(const char* name) {
  return std::strchr(name, '\\') || std::strchr(name, '/') || std::strstr(name, "..");
}

}  // namespace

// Adds the 1752 little-endian 16-bit words from offset 16 to the seed. The checksum field itself
// lies in the skipped part, so it can be filled in after summing. The music record and aircraft
// list are not included; their own readers check them. The caller must supply all 3520 bytes.
uint32_t SettingsChecksum(const uint8_t* image) {
  uint32_t sum = kSettingsChecksumSeed;
  for (uint32_t at = 16; at < kSettingsImageSize; at += 2)
    sum += static_cast<uint32_t>(image[at]) | (static_cast<uint32_t>(image[at + 1]) << 8);
  return sum;
}

SettingsStore::SettingsStore() {
  plat::RegistryKey key = nullptr;
  // Without the key, gInstallDir and the current folder stay as they are.
  if (plat::OpenRegistryKey(plat::kRegistryCurrentUser, kSettingsRegistryKey, &key) != plat::kRegOk)
    return;
  char value[sizeof(gInstallDir)] = {};
  uint32_t type = 0;
  // Goes in as the buffer's capacity and comes back as the length of the value.
  uint32_t size = sizeof(value);
  // Only a text that fits replaces the start folder; a too long or non-text
  // value leaves it as it was.
  if (plat::QueryRegistryValue(key, "installdir", &type, value, &size) == plat::kRegOk &&
      type == plat::kRegString && size > 0) {
    // Registry text need not end in a zero byte, so one is forced before the value is used as a
    // string.
    value[sizeof(value) - 1] = '\0';
    std::memcpy(gInstallDir, value, sizeof(value));
  }
  gInstallDir[sizeof(gInstallDir) - 1] = '\0';
  // Load opens the settings file by its bare name and the folder scans are relative, so both
  // depend on this call.
  plat::SetCurrentFolder(gInstallDir);
  plat::CloseRegistryKey(key);
}

SettingsStore::~SettingsStore() {
  mp3Config.reset();
  aircraftList.reset();
}

// Also runs on a store in use, through the Default button. What is not assigned here stays,
// including the driver and device identifiers and sheetCancelled.
void SettingsStore::SetDefaults() {
  useDesktopMode = 1;
  displayWidth = 640;
  displayHeight = 480;
  displayBpp = 16;
  wideScreen = 125;
  viewRange = 120.0f;
  viewAngle = 1.56f;
  reserved136 = 1;
  cloudSpeed = 50.0f;
  cloudCount = 200;
  soundEnabled = 1;
  ignoreKeys = 1;
  trailsEnabled = 1;
  trailLength = 50;
  alphaReduction = 0;
  reserved368 = 0;
  std::memset(terrainName, 0, sizeof(terrainName));
  std::strcpy(terrainName, "random");
  // Gives 0x02 | 0x04 | 0x20 = 0x26; the hide flag is off.
  optionFlags = kOptionCrossfade | kOptionBlackfade | kOptionSoundEffects;
  clearColour = 0xFF6688B2;
  randomColours = 0;
  skyColour = 0xFF4E89DA;
  fogColour = 0xFFFFC875;
  cloudColour = 0xFFFFF0F0;
  lightColour = 0xFFFFB080;
  // Existing music settings and aircraft lists are the user's own work and are kept; new ones are
  // made when none are held.
  if (!mp3Config) mp3Config = std::make_unique<Mp3PlayerConfig>();
  if (!aircraftList) {
    aircraftList = std::make_unique<StringList>();
    aircraftList->ListAvailable(kAircraftFolder, kAircraftMask, 0);
    aircraftList->SetDefaultAircraft();
  }
}

// Limits values from a file or the settings sheet to what the trackbars and the terrain path can
// take. It changes the store itself, not a copy made for saving.
void SettingsStore::Clamp() {
  reserved136 = 1;
  reserved144 = 1;
  alphaReduction = 0;
  if (viewRange > 200.0f) viewRange = 200.0f;
  // Written as a negated comparison to catch NaN as well: NaN > 200 is false, but !(NaN >= 0) is
  // true, so it becomes 0. The view angle below is treated the same way and becomes 1.125.
  if (!(viewRange >= 0.0f)) viewRange = 0.0f;
  if (viewAngle > 2.25f) viewAngle = 2.25f;
  if (!(viewAngle >= 1.125f)) viewAngle = 1.125f;
  if (cloudCount > 2000) cloudCount = 2000;
  if (cloudCount < 0) cloudCount = 0;
  if (trailLength > 100) trailLength = 100;
  if (trailLength < 2) trailLength = 2;
  // The wide-screen slider runs 0..200; a value outside would stretch the view absurdly.
  if (wideScreen > 200) wideScreen = 200;
  if (wideScreen < 0) wideScreen = 0;
  // The terrain name becomes part of a path: it must end inside its field and
  // must not lead out of the terrain folder.
  terrainName[kTerrainNameSize - 1] = '\0';
  // The search runs up to a zero byte, so the terminator has to be set first.
  if (HoldsPathParts(terrainName)) {
    std::memset(terrainName, 0, sizeof(terrainName));
    std::strcpy(terrainName, "random");
  }
}

// Image, music record and aircraft list are parsed into locals, and every failure returns before
// the first assignment to the store. Keep new checks above that point, or a bad file could leave
// old and new settings mixed.
bool SettingsStore::CopyFromImage(const uint8_t* bytes, size_t size, uint32_t* taken) {
  plat::ByteReader in(bytes, size);
  SettingsImage image;
  if (!ReadImage(in, image)) return false;

  auto config = std::make_unique<Mp3PlayerConfig>();
  uint32_t recordLength = 0;
  // Cannot wrap below zero: ReadImage succeeds only when all 3520 bytes were there.
  const size_t afterImage = size - kSettingsImageSize;
  if (config->ReadRecord(bytes + kSettingsImageSize, afterImage, &recordLength) ==
      Mp3PlayerConfig::kRecordDamaged)
    return false;
  const size_t listAt = kSettingsImageSize + static_cast<size_t>(recordLength);
  // Keeps size - listAt below from wrapping when the record claims more bytes than the file has. A
  // record of 100 bytes puts the list at 3620.
  if (listAt > size) return false;
  auto aircraft = std::make_unique<StringList>();
  uint32_t listLength = 0;
  if (!aircraft->ReadStream(bytes + listAt, size - listAt, &listLength)) return false;

  // Assigns just the SettingsImage part, so the two owned objects stay in place until they are
  // replaced below.
  static_cast<SettingsImage&>(*this) = image;
  // A cancel flag from a file would block every later save.
  sheetCancelled = 0;
  mp3Config = std::move(config);
  aircraftList = std::move(aircraft);
  // The available aircraft are scanned from the folder on each load, so the choice matches the
  // files there now.
  aircraftList->ListAvailable(kAircraftFolder, kAircraftMask, 0);
  if (taken) *taken = static_cast<uint32_t>(listAt + listLength);
  return true;
}

void SettingsStore::Load(const char* marker) {
  EnsureResourcePack();
  std::vector<uint8_t> file;
  // Becomes true only after every check has passed. The size test must come before the checksum,
  // which reads 3520 bytes, and before the words at offsets 4 and 8 are read.
  bool taken = false;
  // ReadWholeFile refuses a file past the limit: no file the store writes is that long.
  if (plat::ReadWholeFile(kSettingsFileName, file, kSettingsFileLimit) &&
      file.size() >= kSettingsImageSize && SettingsChecksum(file.data()) == ReadU32At(&file[4]) &&
      ReadU32At(&file[8]) == kSettingsLayoutVersion) {
    uint32_t used = 0;
    taken = CopyFromImage(file.data(), file.size(), &used);
  }
  if (!taken) SetDefaults();
  Clamp();

  // The marker counts only as present or absent; its text is not read. The drawn colours replace
  // the stored ones, so a later Save would write them.
  if (marker && randomColours) {
    // Gives 63 to 255: (0 + 85) * 3 / 4 is 63 and (255 + 85) * 3 / 4 is 255.
    auto skyChannel = [] { return static_cast<uint32_t>(((plat::Rand() & 255) + 85) * 3 / 4); };
    // Gives 192 to 255, which keeps these colours pale.
    auto paleChannel = [] { return static_cast<uint32_t>(0xC0 + ((plat::Rand() >> 2) & 63)); };
    // One draw per statement fixes the order of the random numbers; inside a single expression the
    // order of the calls would be unspecified.
    const uint32_t r = skyChannel();
    const uint32_t g = skyChannel();
    const uint32_t b = skyChannel();
    skyColour = 0xFF000000u | r << 16 | g << 8 | b;
    for (uint32_t* colour : {&fogColour, &cloudColour, &lightColour}) {
      const uint32_t pg = paleChannel();
      const uint32_t pr = paleChannel();
      const uint32_t pb = paleChannel();
      *colour = 0xFF000000u | pr << 16 | pg << 8 | pb;
    }
  }
}

bool SettingsStore::Save(const char* fileName) {
  // Reports success, because a cancelled sheet is not an error to its caller.
  if (sheetCancelled) return true;
  Clamp();
  // Set again because the current folder belongs to the whole process and may have changed since
  // the constructor ran.
  plat::SetCurrentFolder(gInstallDir);
  const char* name = fileName ? fileName : kSettingsFileName;

  // CopyFromImage expects both streams behind the image, so missing objects are written as empty
  // ones.
  if (!mp3Config) mp3Config = std::make_unique<Mp3PlayerConfig>();
  if (!aircraftList) aircraftList = std::make_unique<StringList>();
  // Summed in 64 bits so that the total cannot wrap past the limit test. The limit leaves 100000
  // bytes for the record and the list together.
  const uint64_t total =
      uint64_t{kSettingsImageSize} + mp3Config->RecordLength() + aircraftList->StreamLength();
  // The loader reads no more than the limit, so a longer file could never be read back.
  if (total > kSettingsFileLimit) return false;

  std::vector<uint8_t> file;
  file.reserve(total);
  // Must come first: the checksum and its place at bytes 4 to 7 count from the start of the
  // buffer.
  WriteImage(*this, file);
  uint32_t m = 0, a = 0;
  mp3Config->WriteRecord(file, &m);
  aircraftList->WriteStream(file, &a);
  const uint32_t sum = SettingsChecksum(file.data());
  // Stored low byte first, as ReadU32At expects: 0x11223344 becomes 44 33 22 11.
  for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<uint8_t>(sum >> (8 * i));
  checksum = sum;
  return plat::WriteFileAtomically(name, file.data(), file.size());
}

// Gives null while the store holds no aircraft list.
const char* SettingsStore::GetAircraftOrder(int mode) {
  return aircraftList ? aircraftList->GetOrder(mode) : nullptr;
}

const char* SettingsStore::ResolveTerrainName(int) {
  // A pick overwrites "random" in the store, so later calls return the same terrain, and a Save
  // after this would write the pick. When the folder offers nothing, the name stays "random".
  if (std::strcmp(terrainName, "random") == 0) {
    StringList terrains;
    terrains.ListAvailable(kTerrainFolder, kTerrainMask, 1);
    if (const char* pick = terrains.PickRandomAvailable()) {
      std::memset(terrainName, 0, sizeof(terrainName));
      std::strncpy(terrainName, pick, sizeof(terrainName) - 1);
    }
  }
  return terrainName;
}

// The caller owns the returned text.
std::unique_ptr<char[]> SettingsStore::GetPlaylist() {
  return mp3Config ? mp3Config->GetPlaylist(0) : nullptr;
}

int SettingsStore::GetAircraftCount() const { return aircraftList ? aircraftList->count : 0; }

// Does nothing; the argument is ignored.
void SettingsStore::NotifyScene(int) {}

void SettingsStore::StoreDeviceChoice(const plat::Guid* driver, const plat::Guid* device,
                                      int desktopMode, int width, int height, int bpp, int wide) {
  // A null pointer is stored as an all-zero identifier, so an earlier choice does not linger. The
  // settings file is unchanged until the next Save.
  driverGuid = driver ? *driver : plat::Guid{};
  deviceGuid = device ? *device : plat::Guid{};
  useDesktopMode = desktopMode;
  displayWidth = width;
  displayHeight = height;
  displayBpp = bpp;
  wideScreen = wide;
}

// Flips one bit, so 0x26 becomes 0x06 and then 0x26 again. The separate soundEnabled field is not
// touched.
void SettingsStore::ToggleSound() { optionFlags ^= kOptionSoundEffects; }
