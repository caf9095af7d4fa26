/*
 * Writes settings files byte by byte with its own encoder and checks what SettingsStore makes of
 * them when loading, limiting values, falling back to defaults and saving. A FileSpec goes through
 * SettingsFile, which lays out the 3520-byte image, seals it with a checksum and appends the music
 * record and the aircraft list. The bytes go into the install folder, LoadStore reads them, and
 * the test compares fields or the bytes left by Save. The store depends on process-wide state
 * (gInstallDir, the current folder, the registry), so SetUp has to run before a store is built.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "frame/settings_store.h"
#include "platform/sys/paths.h"
#include "platform/sys/random.h"
#include "platform/sys/registry.h"

namespace {

namespace fs = std::filesystem;

// ---- an independent writer of settings files, at the documented offsets ----

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  // Low byte first whatever the host's byte order, so 1024 becomes 00 04 00 00. The four bytes
  // must already exist, as nothing grows here.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Stores the bit pattern unchanged, which lets the range tests plant a NaN.
void PutF(std::vector<uint8_t>& b, size_t at, float v) { Put32(b, at, std::bit_cast<uint32_t>(v)); }
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return v;
}
void Append32(std::vector<uint8_t>& b, uint32_t v) {
  // Grow first, then fill, because Put32 writes only into existing bytes.
  b.resize(b.size() + 4);
  Put32(b, b.size() - 4, v);
}

// One list as it lies in the file. The count word is taken from the items, but the other words
// stand on their own, so the capacity has to be raised by hand for a list of more than ten items.
struct ListSpec {
  std::vector<std::string> items;
  uint32_t availableCount = 0;
  uint32_t capacity = 10;
  uint32_t textUsed = 0;  // 0: the sum of the items with their NULs
  uint32_t pointerWord = 0;
};

// The header is 13 words or 52 bytes, with the count at 4, the available count at 8, the capacity
// at 16 and the used text at 20; several tests patch or read at these offsets. Behind it come the
// items with their NULs and one closing NUL, which the computed used size leaves out. For f15,
// mig29, f15 that makes 4 + 6 + 4 = 14 used, 15 bytes of text and 67 bytes in all. An empty list
// ends after the header.
std::vector<uint8_t> ListStream(const ListSpec& s) {
  std::vector<uint8_t> b;
  uint32_t used = 0;
  for (const auto& item : s.items) used += static_cast<uint32_t>(item.size()) + 1;
  Append32(b, s.pointerWord);
  Append32(b, static_cast<uint32_t>(s.items.size()));
  Append32(b, s.availableCount);
  Append32(b, 260);
  Append32(b, s.capacity);
  Append32(b, s.textUsed ? s.textUsed : used);
  Append32(b, s.capacity * 65);
  for (int i = 0; i < 6; ++i) Append32(b, s.pointerWord);
  if (!s.items.empty()) {
    for (const auto& item : s.items)
      b.insert(b.end(), item.c_str(), item.c_str() + item.size() + 1);
    b.push_back(0);
  }
  return b;
}

// The values differ from the store's defaults (250 files against 99, play mode 5 against 8), so a
// test can tell a record that was taken from one that was skipped.
struct MusicSpec {
  std::string tag = "savedoconfigmp3";
  int32_t recordSize = 1064;
  int32_t values[6] = {0, 0, 250, 0, 0, 5};  // pageCancelled, enabled .. playMode
  std::vector<int32_t> folders = {2, 0, 1};
  ListSpec files{{"C:\\Music\\one.mp3"}};
  ListSpec dirs;
  // Added to the length word only: the record then misstates its size while its bytes stay as they
  // are.
  int32_t lengthAdjust = 0;
  uint32_t pointerWord = 0;
};

// Lays out 20 bytes of length and tag, an image of 1064 bytes and then the two lists. Inside the
// image the six values start at 28 and the 256 folder slots run from 52 to 1076, so the file list
// starts at 1084.
std::vector<uint8_t> MusicRecord(const MusicSpec& s) {
  std::vector<uint8_t> b(20 + 1064, 0);
  // A tag of up to 15 characters keeps a NUL from the zeroed buffer before the image starts at 20.
  std::memcpy(&b[4], s.tag.c_str(), s.tag.size());
  Put32(b, 20, s.pointerWord);
  Put32(b, 24, static_cast<uint32_t>(s.recordSize));
  for (int i = 0; i < 6; ++i) Put32(b, 28 + 4 * i, static_cast<uint32_t>(s.values[i]));
  for (int i = 0; i < 256; ++i)
    Put32(b, 52 + 4 * i, i < static_cast<int>(s.folders.size()) ? s.folders[i] : -1);
  Put32(b, 1076, s.pointerWord);
  Put32(b, 1080, s.pointerWord);
  const auto f = ListStream(s.files);
  const auto d = ListStream(s.dirs);
  b.insert(b.end(), f.begin(), f.end());
  b.insert(b.end(), d.begin(), d.end());
  // Written last because it covers the whole record, its own four bytes included: with two empty
  // lists it is 1084 + 52 + 52 = 1188.
  Put32(b, 0, static_cast<uint32_t>(b.size() + s.lengthAdjust));
  return b;
}

// Adds the 16-bit little-endian words from offset 16 to the end of the image onto the seed. The
// first 16 bytes stay out, so the sum does not cover itself at 4, the layout word at 8 or the
// cancel flag at 12.
uint32_t Checksum(const std::vector<uint8_t>& b) {
  uint32_t sum = kSettingsChecksumSeed;
  for (size_t at = 16; at < 3520; at += 2) sum += b[at] | (b[at + 1] << 8);
  return sum;
}

void Seal(std::vector<uint8_t>& b) { Put32(b, 4, Checksum(b)); }

struct FileSpec {
  // Runs before the checksum is made, so the changed image still counts as intact. An empty
  // function leaves the image alone.
  std::function<void(std::vector<uint8_t>&)> image;  // changes to the image
  MusicSpec music;
  // The available count of 3 agrees with the folder that SetUp makes: "null" and two type files.
  ListSpec aircraft{{"f15", "mig29", "f15"}, 3};
  uint32_t pointerWord = 0;
};

// Every field away from its default, reserved areas patterned.
std::vector<uint8_t> SettingsFile(const FileSpec& s = {}) {
  std::vector<uint8_t> b(3520, 0);
  Put32(b, 0, s.pointerWord);
  // The layout word the store accepts; the damage table shows that 3571 is turned down.
  Put32(b, 8, 3572);
  // Fills two GUIDs in one run: the driver's takes A0 to AF at offset 16, the device's B0 to BF at
  // offset 32.
  for (int i = 0; i < 32; ++i) b[16 + i] = static_cast<uint8_t>(0xA0 + i);
  Put32(b, 48, 0);
  Put32(b, 52, 1024);
  Put32(b, 56, 768);
  Put32(b, 60, 32);
  Put32(b, 64, 180);
  PutF(b, 68, 150.5f);
  PutF(b, 72, 1.8f);
  PutF(b, 76, 75.25f);
  Put32(b, 80, 0x0A);
  Put32(b, 84, 900);
  Put32(b, 88, 0);
  Put32(b, 92, 0);
  Put32(b, 96, 0);
  Put32(b, 100, 77);
  Put32(b, 104, 0xFF102030);
  Put32(b, 108, 0xFF405060);
  Put32(b, 112, 0);
  Put32(b, 116, 0xFF708090);
  Put32(b, 120, 0xFFA0B0C0);
  Put32(b, 124, 0xFFD0E0F0);
  Put32(b, 128, 1);
  Put32(b, 132, 0);
  Put32(b, 136, 1);
  Put32(b, 140, 2);
  Put32(b, 144, 1);
  // No two of these 220 bytes are equal, since 7 is odd, so a byte lost or moved by the store
  // shows up in the round trip.
  for (int i = 0; i < 220; ++i) b[148 + i] = static_cast<uint8_t>(i * 7 + 1);
  Put32(b, 368, 9);
  for (int i = 0; i < 3072; ++i) b[372 + i] = static_cast<uint8_t>(i * 13 + 5);
  // The name field runs for 64 bytes up to 3508, and the zeros behind the five letters end the
  // string.
  std::memcpy(&b[3444], "north", 5);
  Put32(b, 3508, 0xDEADBEEF);
  Put32(b, 3512, s.pointerWord);
  Put32(b, 3516, s.pointerWord);
  // The change has to come before Seal. The other way round, a case meant to test a value's range
  // would fail on the checksum and only ever see the defaults.
  if (s.image) s.image(b);
  Seal(b);
  const auto m = MusicRecord(s.music);
  const auto a = ListStream(s.aircraft);
  b.insert(b.end(), m.begin(), m.end());
  b.insert(b.end(), a.begin(), a.end());
  return b;
}

// A file that can't be opened reads as an empty vector, without an error.
std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Truncating matters for the table tests, which write files of different lengths to the same path
// one after another.
void WriteBytes(const fs::path& p, const std::vector<uint8_t>& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Reads names up to the empty string that closes the list: "f16", NUL, "null", NUL, NUL gives two
// names. The list must not be null and must have that second NUL, or the walk runs past its end.
std::vector<std::string> Split(const char* list) {
  std::vector<std::string> out;
  for (const char* p = list; *p; p += std::strlen(p) + 1) out.emplace_back(p);
  return out;
}

// Copies the chosen entries, which may repeat; Available below copies the entries there are to
// choose from, which have a count of their own.
std::vector<std::string> Items(const StringList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.count; ++i) out.emplace_back(list.Item(i));
  return out;
}

std::vector<std::string> Available(const StringList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.availableCount; ++i) out.emplace_back(list.AvailableItem(i));
  return out;
}

// An install folder named by the registry store, with two aircraft type files.
class SettingsTest : public ::testing::Test {
 protected:
  // The order matters: the folders come first, then the environment variable, then the registry
  // reload, and only then the write of the install folder, which has to land in the store of this
  // test.
  void SetUp() override {
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite and test name make the folder unique, so that parallel cases don't delete each other's
    // files.
    root_ =
        fs::path(home) / "settings" / (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(root_);
    install_ = root_ / "Install";
    start_ = root_ / "start";
    fs::create_directories(install_ / "Aircraft");
    fs::create_directories(install_ / "tem");
    fs::create_directories(start_);
    WriteBytes(install_ / "Aircraft" / "F15.cu", {1});
    // The extension is in capitals here and in small letters above, and both must be found; the
    // text file must not be listed.
    WriteBytes(install_ / "Aircraft" / "mig29.CU", {1});
    WriteBytes(install_ / "Aircraft" / "readme.txt", {1});
    // A registry store of the test's own: ctest runs the cases of this suite in parallel.
    fs::create_directories(root_ / "config");
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    plat::ReloadRegistryForTesting();
    ASSERT_TRUE(plat::WriteRegistryString(plat::kRegistryCurrentUser, kSettingsRegistryKey,
                                          "installdir", install_.string()));
    // The global and the current folder start away from the install folder, so finding them there
    // later proves that the store moved them.
    std::snprintf(gInstallDir, sizeof(gInstallDir), "%s", start_.string().c_str());
    ASSERT_TRUE(plat::SetCurrentFolder(start_.string()));
  }

  fs::path IniPath() const { return install_ / kSettingsFileName; }

  // A store as the run and configure switches make it.
  std::unique_ptr<SettingsStore> LoadStore(const char* marker = nullptr) {
    // The returned pointer owns the store and gSettings only borrows it, so the caller must hold
    // on to the result while the store is in use. A null marker stands for the configure switch,
    // any other for the run switch, which may draw random colours.
    auto store = std::make_unique<SettingsStore>();
    gSettings = store.get();
    store->Load(marker);
    return store;
  }

  // Shared by the tests for a missing file, for damaged files and for saved defaults. The ASSERT
  // lines guard the pointers used after them, but they leave only this helper; the calling test
  // goes on.
  void ExpectDefaults(const SettingsStore& s) {
    EXPECT_EQ(s.useDesktopMode, 1);
    EXPECT_EQ(s.displayWidth, 640);
    EXPECT_EQ(s.displayHeight, 480);
    EXPECT_EQ(s.displayBpp, 16);
    EXPECT_EQ(s.wideScreen, 125);
    EXPECT_FLOAT_EQ(s.viewRange, 120.0f);
    EXPECT_FLOAT_EQ(s.viewAngle, 1.56f);
    EXPECT_FLOAT_EQ(s.cloudSpeed, 50.0f);
    EXPECT_EQ(s.optionFlags, 0x26u);
    EXPECT_EQ(s.cloudCount, 200);
    EXPECT_EQ(s.soundEnabled, 1);
    EXPECT_EQ(s.ignoreKeys, 1);
    EXPECT_EQ(s.trailsEnabled, 1);
    EXPECT_EQ(s.trailLength, 50);
    EXPECT_EQ(s.clearColour, 0xFF6688B2u);
    EXPECT_EQ(s.skyColour, 0xFF4E89DAu);
    EXPECT_EQ(s.randomColours, 0);
    EXPECT_EQ(s.fogColour, 0xFFFFC875u);
    EXPECT_EQ(s.cloudColour, 0xFFFFF0F0u);
    EXPECT_EQ(s.lightColour, 0xFFFFB080u);
    EXPECT_EQ(s.alphaReduction, 0);
    EXPECT_EQ(s.reserved136, 1);
    EXPECT_EQ(s.reserved144, 1);
    EXPECT_STREQ(s.terrainName, "random");
    EXPECT_EQ(s.layoutVersion, 3572u);
    EXPECT_EQ(s.sheetCancelled, 0);
    EXPECT_TRUE(s.driverGuid.IsNull());
    ASSERT_TRUE(s.aircraftList);
    // The default choice names aircraft that need not exist in the folder: SetUp creates no f16
    // file.
    EXPECT_EQ(Items(*s.aircraftList),
              (std::vector<std::string>{"f16", "f16", "f16", "f16", "null"}));
    ASSERT_TRUE(s.mp3Config);
    EXPECT_EQ(s.mp3Config->playMode, 8);
    EXPECT_EQ(s.mp3Config->maxFiles, 99);
    EXPECT_EQ(s.mp3Config->enabled, 1);
    EXPECT_EQ(s.mp3Config->selectedFolders[0], -1);
    EXPECT_EQ(s.mp3Config->selectedFolders[255], -1);
    EXPECT_EQ(s.mp3Config->fileList->count, 0);
    EXPECT_EQ(s.mp3Config->folderList->count, 0);
  }

  fs::path root_, install_, start_;
};

// No file is written first. The folder checks show that the store followed the registry, and the
// last check that GetAircraftCount counts the five chosen entries, not the three available ones.
TEST_F(SettingsTest, MissingFileGivesDefaultsFromTheInstallFolder) {
  auto s = LoadStore();
  ExpectDefaults(*s);
  EXPECT_EQ(fs::path(gInstallDir), install_);
  EXPECT_EQ(fs::path(plat::GetCurrentFolder()), install_);
  // The available aircraft: "null", then the type files' base names.
  EXPECT_EQ(Available(*s->aircraftList), (std::vector<std::string>{"null", "F15", "mig29"}));
  EXPECT_EQ(s->GetAircraftCount(), 5);
}

// Constructing the store is enough to settle both folders, so no case calls Load. Each row changes
// the registry and names the install folder and the current folder expected afterwards.
TEST_F(SettingsTest, InstallFolderFromTheRegistry) {
  const std::string missing = (root_ / "gone").string();
  struct Case {
    const char* name;
    std::function<void()> registry;
    fs::path installDir, current;
  };
  auto deleteKey = [] {
    ASSERT_EQ(plat::DeleteRegistryKey(plat::kRegistryCurrentUser, kSettingsRegistryKey),
              plat::kRegOk);
  };
  // The inner function takes its own copy of the value, because it runs later, from the table
  // loop.
  auto setValue = [](std::string value) {
    return [value] {
      ASSERT_TRUE(plat::WriteRegistryString(plat::kRegistryCurrentUser, kSettingsRegistryKey,
                                            "installdir", value));
    };
  };
  const std::vector<Case> cases = {
      {"the value", [] {}, install_, install_},
      {"no key: nothing changes", deleteKey, start_, root_},
      {"no value: the start folder becomes current",
       [&] {
         // Deleting the key and writing another value brings the key back without "installdir",
         // which the store must tell apart from a missing key.
         deleteKey();
         ASSERT_TRUE(plat::WriteRegistryDword(plat::kRegistryCurrentUser, kSettingsRegistryKey,
                                              "other", 1));
       },
       start_, start_},
      {"not text",
       [] {
         ASSERT_TRUE(plat::WriteRegistryDword(plat::kRegistryCurrentUser, kSettingsRegistryKey,
                                              "installdir", 7));
       },
       start_, start_},
      {"longer than the buffer", setValue(std::string(300, 'x')), start_, start_},
      {"a folder that is gone: taken, current folder kept", setValue(missing), missing, root_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from the good value, so what an earlier row deleted or overwrote does not
    // carry over.
    ASSERT_TRUE(plat::WriteRegistryString(plat::kRegistryCurrentUser, kSettingsRegistryKey,
                                          "installdir", install_.string()));
    c.registry();
    std::snprintf(gInstallDir, sizeof(gInstallDir), "%s", start_.string().c_str());
    // The current folder starts at the root, which is neither the install nor the start folder.
    // That makes "left alone" a result of its own, as the rows without a key and with a missing
    // folder expect.
    ASSERT_TRUE(plat::SetCurrentFolder(root_.string()));
    SettingsStore s;
    EXPECT_EQ(fs::path(gInstallDir), c.installDir);
    EXPECT_EQ(fs::path(plat::GetCurrentFolder()), c.current);
  }
}

// Loads a file with unusual values and saves it untouched; the two must match in every byte,
// reserved areas included. The field checks in between show that the values really arrived in the
// store.
TEST_F(SettingsTest, RoundTripIsByteExact) {
  FileSpec spec;
  // Twelve folders make the list grow once: 60 slots, 3900 bytes of text.
  for (int i = 0; i < 12; ++i)
    spec.music.dirs.items.push_back("D:\\Tunes\\set" + std::to_string(i));
  // The slot count and the text size derived from it (60 * 65 = 3900) are part of the header, so
  // they have to be what the store writes for twelve items.
  spec.music.dirs.capacity = 60;
  spec.music.files = ListSpec{};  // an empty list streams as its bare 52-byte header
  const auto original = SettingsFile(spec);
  WriteBytes(IniPath(), original);

  auto s = LoadStore();
  EXPECT_EQ(s->displayWidth, 1024);
  EXPECT_EQ(s->displayBpp, 32);
  EXPECT_EQ(s->wideScreen, 180);
  EXPECT_FLOAT_EQ(s->viewRange, 150.5f);
  EXPECT_FLOAT_EQ(s->viewAngle, 1.8f);
  EXPECT_FLOAT_EQ(s->cloudSpeed, 75.25f);
  EXPECT_EQ(s->optionFlags, 0x0Au);
  EXPECT_EQ(s->cloudCount, 900);
  EXPECT_EQ(s->trailLength, 77);
  EXPECT_EQ(s->lightColour, 0xFFD0E0F0u);
  EXPECT_EQ(s->lastFadeKind, 2);
  EXPECT_EQ(s->driverGuid.bytes[0], 0xA0);
  // Byte 15 of the second GUID is the last of the 32 patterned bytes: 0xA0 + 31 = 0xBF.
  EXPECT_EQ(s->deviceGuid.bytes[15], 0xBF);
  EXPECT_STREQ(s->terrainName, "north");
  EXPECT_EQ(Items(*s->aircraftList), (std::vector<std::string>{"f15", "mig29", "f15"}));
  EXPECT_EQ(s->mp3Config->maxFiles, 250);
  EXPECT_EQ(s->mp3Config->playMode, 5);
  EXPECT_EQ(s->mp3Config->selectedFolders[2], 1);
  // Three folders were given, so slot 3 is the first to hold the -1 of an unused slot.
  EXPECT_EQ(s->mp3Config->selectedFolders[3], -1);
  EXPECT_EQ(s->mp3Config->fileList->count, 0);
  EXPECT_EQ(s->mp3Config->folderList->count, 12);
  EXPECT_STREQ(s->mp3Config->folderList->Item(11), "D:\\Tunes\\set11");

  ASSERT_TRUE(s->Save(nullptr));
  EXPECT_EQ(ReadBytes(IniPath()), original);
}

// Fills the words that are pointers in memory with junk. The saved file must equal the one built
// with zeros there, checksum included. Two of these words, at 3512 and 3516, lie inside the summed
// range, so the store has to clear them before it sums.
TEST_F(SettingsTest, ObjectAndPointerWordsAreIgnoredAndWrittenAsZero) {
  FileSpec spec;
  spec.pointerWord = 0x12345678;
  spec.music.pointerWord = 0x0BADF00D;
  spec.aircraft.pointerWord = 0x55AA55AA;
  WriteBytes(IniPath(), SettingsFile(spec));
  auto s = LoadStore();
  EXPECT_EQ(s->displayWidth, 1024);
  EXPECT_EQ(Items(*s->aircraftList), (std::vector<std::string>{"f15", "mig29", "f15"}));
  ASSERT_TRUE(s->Save(nullptr));
  EXPECT_EQ(ReadBytes(IniPath()), SettingsFile());
}

TEST_F(SettingsTest, ChangesBehindTheImageAreNotChecksummed) {
  auto file = SettingsFile();
  // The file ends in f, 1, 5, NUL, NUL, so the fourth byte from the end is the 1.
  file[file.size() - 4] = 'X';  // "f15" -> "fX5" in the aircraft list
  WriteBytes(IniPath(), file);
  auto s = LoadStore();
  EXPECT_EQ(s->displayWidth, 1024);
  EXPECT_EQ(Items(*s->aircraftList), (std::vector<std::string>{"f15", "mig29", "fX5"}));
}

// One row of the range test: a change made to the image before it is sealed, and the check on the
// loaded store.
struct ClampCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> change;
  std::function<void(const SettingsStore&)> check;
};

// Values out of range are pulled to the nearest limit and NaN to the lower one, while a bad
// terrain name becomes "random". The short names are copied with their NUL, since the field
// already holds "north" and its tail would otherwise stay attached. A name that fills all 64 bytes
// is cut to 63 to make room for its NUL.
TEST_F(SettingsTest, LoadingPullsValuesIntoRange) {
  const std::vector<ClampCase> cases = {
      {"view range high", [](std::vector<uint8_t>& b) { PutF(b, 68, 250.0f); },
       [](const SettingsStore& s) { EXPECT_EQ(s.viewRange, 200.0f); }},
      {"view range negative", [](std::vector<uint8_t>& b) { PutF(b, 68, -5.0f); },
       [](const SettingsStore& s) { EXPECT_EQ(s.viewRange, 0.0f); }},
      {"view range not a number", [](std::vector<uint8_t>& b) { PutF(b, 68, std::nanf("")); },
       [](const SettingsStore& s) { EXPECT_EQ(s.viewRange, 0.0f); }},
      {"view angle high", [](std::vector<uint8_t>& b) { PutF(b, 72, 3.0f); },
       [](const SettingsStore& s) { EXPECT_EQ(s.viewAngle, 2.25f); }},
      {"view angle low", [](std::vector<uint8_t>& b) { PutF(b, 72, 1.0f); },
       [](const SettingsStore& s) { EXPECT_EQ(s.viewAngle, 1.125f); }},
      {"view angle not a number", [](std::vector<uint8_t>& b) { PutF(b, 72, std::nanf("")); },
       [](const SettingsStore& s) { EXPECT_EQ(s.viewAngle, 1.125f); }},
      {"clouds negative", [](std::vector<uint8_t>& b) { Put32(b, 84, static_cast<uint32_t>(-1)); },
       [](const SettingsStore& s) { EXPECT_EQ(s.cloudCount, 0); }},
      {"clouds many", [](std::vector<uint8_t>& b) { Put32(b, 84, 5000); },
       [](const SettingsStore& s) { EXPECT_EQ(s.cloudCount, 2000); }},
      {"trail short", [](std::vector<uint8_t>& b) { Put32(b, 100, 1); },
       [](const SettingsStore& s) { EXPECT_EQ(s.trailLength, 2); }},
      {"trail long", [](std::vector<uint8_t>& b) { Put32(b, 100, 500); },
       [](const SettingsStore& s) { EXPECT_EQ(s.trailLength, 100); }},
      {"wide screen high", [](std::vector<uint8_t>& b) { Put32(b, 64, 300); },
       [](const SettingsStore& s) { EXPECT_EQ(s.wideScreen, 200); }},
      {"wide screen negative",
       [](std::vector<uint8_t>& b) { Put32(b, 64, static_cast<uint32_t>(-40)); },
       [](const SettingsStore& s) { EXPECT_EQ(s.wideScreen, 0); }},
      {"cloud speed is free", [](std::vector<uint8_t>& b) { PutF(b, 76, 1e6f); },
       [](const SettingsStore& s) { EXPECT_EQ(s.cloudSpeed, 1e6f); }},
      {"alpha reduction reset, reserved words set",
       [](std::vector<uint8_t>& b) {
         Put32(b, 132, 7);
         Put32(b, 136, 0);
         Put32(b, 144, 0);
       },
       [](const SettingsStore& s) {
         EXPECT_EQ(s.alphaReduction, 0);
         EXPECT_EQ(s.reserved136, 1);
         EXPECT_EQ(s.reserved144, 1);
       }},
      {"cancel flag cleared", [](std::vector<uint8_t>& b) { Put32(b, 12, 1); },
       [](const SettingsStore& s) { EXPECT_EQ(s.sheetCancelled, 0); }},
      {"terrain name climbing out",
       [](std::vector<uint8_t>& b) { std::memcpy(&b[3444], "..\0", 3); },
       [](const SettingsStore& s) { EXPECT_STREQ(s.terrainName, "random"); }},
      {"terrain name with a backslash",
       [](std::vector<uint8_t>& b) { std::memcpy(&b[3444], "a\\b\0", 4); },
       [](const SettingsStore& s) { EXPECT_STREQ(s.terrainName, "random"); }},
      {"terrain name with a slash",
       [](std::vector<uint8_t>& b) { std::memcpy(&b[3444], "/etc\0", 5); },
       [](const SettingsStore& s) { EXPECT_STREQ(s.terrainName, "random"); }},
      {"terrain name without its NUL",
       [](std::vector<uint8_t>& b) { std::memset(&b[3444], 'k', 64); },
       [](const SettingsStore& s) { EXPECT_EQ(std::string(s.terrainName), std::string(63, 'k')); }},
  };
  for (const ClampCase& c : cases) {
    SCOPED_TRACE(c.name);
    FileSpec spec;
    spec.image = c.change;
    WriteBytes(IniPath(), SettingsFile(spec));
    auto s = LoadStore();
    // 1024 comes from the file and 640 is the default. Without this check a rejected file would
    // pass the rows whose expected value is also the default, such as the terrain names.
    EXPECT_EQ(s->displayWidth, 1024) << "the file was taken";
    c.check(*s);
  }
}

// One row of the damage test; make returns the whole file, not just the image.
struct DamageCase {
  const char* name;
  std::function<std::vector<uint8_t>()> make;
};

TEST_F(SettingsTest, DamagedFilesGiveTheDefaultsAndStayOnDisk) {
  // A file from a spec with one change to its bytes.
  using Change = std::function<void(std::vector<uint8_t>&)>;
  // Applies the spec change before the file is built and the byte change after it is sealed, so
  // only the second can break the checksum or contradict a length. An empty function skips its
  // step. The copies are needed because the result runs later, from the table loop.
  auto made = [](std::function<void(FileSpec&)> specChange, Change byteChange) {
    return [=] {
      FileSpec spec;
      if (specChange) specChange(spec);
      auto f = SettingsFile(spec);
      if (byteChange) byteChange(f);
      return f;
    };
  };
  auto cut = [&](size_t n) { return made({}, [n](std::vector<uint8_t>& f) { f.resize(n); }); };
  auto word = [](size_t at, uint32_t v) {
    return [=](std::vector<uint8_t>& f) { Put32(f, at, v); };
  };
  auto aircraft = [](ListSpec list) { return [=](FileSpec& spec) { spec.aircraft = list; }; };
  // With a tag the store doesn't know, the record is passed over by its length word, which the
  // last two rows then falsify: once beyond the end of the file and once too short for the tag
  // itself.
  auto foreignTag = [](FileSpec& spec) { spec.music.tag = "somethingelse!!"; };
  const size_t full = SettingsFile().size();
  // The default record is 1084 + 70 + 52 = 1206 bytes, so the aircraft list starts at 4726. With
  // its 67 bytes the file has 4793; cutting one byte takes the closing NUL, and cutting three
  // leaves the last name as "f1" without an end.
  const size_t aircraftAt = 3520 + MusicRecord(MusicSpec{}).size();
  const std::vector<DamageCase> cases = {
      {"empty", [] { return std::vector<uint8_t>{}; }},
      {"ends inside the image", cut(3000)},
      {"ends after the image", cut(3520)},
      {"ends inside the music record", cut(3520 + 600)},
      {"ends inside the aircraft header", cut(aircraftAt + 20)},
      {"ends before the closing NUL", cut(full - 1)},
      {"ends inside an aircraft name", cut(full - 3)},
      {"longer than any file the store writes",
       made({}, [](std::vector<uint8_t>& f) { f.resize(kSettingsFileLimit + 1, 0); })},
      {"bad checksum", made({}, [](std::vector<uint8_t>& f) { f[2000] ^= 0x40; })},
      {"checksum word damaged", made({}, [](std::vector<uint8_t>& f) { f[5] ^= 1; })},
      {"older layout",
       made([](FileSpec& spec) { spec.image = [](std::vector<uint8_t>& b) { Put32(b, 8, 3571); }; },
            {})},
      {"aircraft count above its strings",
       made(aircraft(ListSpec{{"f15", "mig29"}, 3}), word(aircraftAt + 4, 4))},
      {"aircraft count near 2^31",
       made(aircraft(ListSpec{{"f15"}, 3}), word(aircraftAt + 4, 0x7FFFFFFF))},
      {"aircraft count below its strings",
       made(aircraft(ListSpec{{"f15", "mig29", "f16"}, 3}), word(aircraftAt + 4, 1))},
      {"aircraft name longer than an item",
       made(aircraft(ListSpec{{std::string(300, 'a')}, 3}), {})},
      {"music file list count above its strings",
       made(
           [](FileSpec& spec) {
             // The two names keep a correct header here; the count word of this first list, at
             // 1084 + 4 in the record, is then set to 3.
             spec.music.files = ListSpec{{"a.mp3", "b.mp3"}};
           },
           word(3520 + 1084 + 4, 3))},
      {"skipped record longer than the file", made(foreignTag, word(3520, 200000))},
      {"skipped record shorter than its own tag", made(foreignTag, word(3520, 10))},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = c.make();
    WriteBytes(IniPath(), bytes);
    auto s = LoadStore();
    // One bad part costs the whole file: even where only a list is damaged, the intact image is
    // not taken either.
    ExpectDefaults(*s);
    EXPECT_EQ(ReadBytes(IniPath()), bytes) << "loading never touches the file";
  }
}

// Unlike real damage, a music record that is merely unknown costs only the music settings. The
// aircraft list behind it must still be found in each variant.
TEST_F(SettingsTest, MusicRecordVariantsKeepTheAircraftList) {
  const std::vector<std::string> aircraft = {"f15", "mig29", "f15"};
  {
    SCOPED_TRACE("tag in capitals is taken");
    FileSpec spec;
    // The tag is compared without regard to case.
    spec.music.tag = "SAVEDOCONFIGMP3";
    WriteBytes(IniPath(), SettingsFile(spec));
    auto s = LoadStore();
    EXPECT_EQ(s->mp3Config->playMode, 5);
    EXPECT_EQ(Items(*s->mp3Config->fileList), (std::vector<std::string>{"C:\\Music\\one.mp3"}));
    EXPECT_EQ(Items(*s->aircraftList), aircraft);
  }
  for (const char* what : {"foreign tag", "foreign image size"}) {
    SCOPED_TRACE(what);
    FileSpec spec;
    if (std::string(what) == "foreign tag") {
      // Differs from the known tag in its last character only.
      spec.music.tag = "savedoconfigmp4";
    } else {
      // Changes only the size word in the record. The record is as long as before and its length
      // word is right, so the aircraft list can still be reached.
      spec.music.recordSize = 1000;
    }
    WriteBytes(IniPath(), SettingsFile(spec));
    auto s = LoadStore();
    EXPECT_EQ(s->displayWidth, 1024);
    EXPECT_EQ(s->mp3Config->playMode, 8);
    EXPECT_EQ(s->mp3Config->maxFiles, 99);
    EXPECT_EQ(s->mp3Config->fileList->count, 0);
    EXPECT_EQ(Items(*s->aircraftList), aircraft);
  }
  {
    SCOPED_TRACE("length word disagrees: values stand, aircraft read behind them");
    FileSpec spec;
    // The length word now points 40 bytes too far. The list is still found because a known record
    // is read to its real end, and reading goes on from there.
    spec.music.lengthAdjust = 40;
    WriteBytes(IniPath(), SettingsFile(spec));
    auto s = LoadStore();
    EXPECT_EQ(s->mp3Config->playMode, 5);
    EXPECT_EQ(Items(*s->aircraftList), aircraft);
  }
}

// An empty list has neither items nor a closing NUL, so the file ends with the 52 header bytes.
// Loading must keep it empty and not put the default aircraft in its place.
TEST_F(SettingsTest, EmptyAircraftListStreamsAsItsHeader) {
  FileSpec spec;
  spec.aircraft = ListSpec{{}, 3};
  const auto original = SettingsFile(spec);
  WriteBytes(IniPath(), original);
  auto s = LoadStore();
  EXPECT_EQ(s->aircraftList->count, 0);
  ASSERT_TRUE(s->Save(nullptr));
  const auto saved = ReadBytes(IniPath());
  EXPECT_EQ(saved, original);
  EXPECT_EQ(saved.size(), 3520 + MusicRecord(MusicSpec{}).size() + 52);
}

TEST_F(SettingsTest, DefaultsSaveAndLoadBack) {
  auto s = LoadStore();
  ASSERT_TRUE(s->Save(nullptr));
  const auto saved = ReadBytes(IniPath());
  // Image, a record with two empty lists, the five default aircraft.
  ASSERT_EQ(saved.size(), 3520u + 1084 + 52 + 52 + 52 + 4 * 4 + 5 + 1);
  // The test's own Checksum has to agree with the store's, which ties the two encoders together.
  EXPECT_EQ(Get32(saved, 4), Checksum(saved));
  EXPECT_EQ(Get32(saved, 3520), 1084u + 104);
  // The used size is the sixth header word, at 20. The five names take 4 * 4 + 5 = 21 bytes and
  // the closing NUL makes 22, whereas ListStream leaves that NUL out.
  EXPECT_EQ(Get32(saved, 3520 + 1188 + 20), 22u) << "the default list counts its closing NUL";
  auto again = LoadStore();
  ExpectDefaults(*again);
}

TEST_F(SettingsTest, SaveAfterCancelWritesNothing) {
  const auto original = SettingsFile();
  WriteBytes(IniPath(), original);
  auto s = LoadStore();
  // The changed width makes any write visible in the byte comparison.
  s->displayWidth = 800;
  s->sheetCancelled = 1;
  // A cancelled save counts as success, so the return value alone does not tell whether a file was
  // written.
  EXPECT_TRUE(s->Save(nullptr));
  EXPECT_EQ(ReadBytes(IniPath()), original);
}

TEST_F(SettingsTest, FailedSaveIsReportedAndKeepsTheOldFile) {
  const auto original = SettingsFile();
  WriteBytes(IniPath(), original);
  auto s = LoadStore();
  s->displayWidth = 800;
  // The folder in this name does not exist, so the file can't be created.
  EXPECT_FALSE(s->Save("no such folder\\skyrondo.ini"));

  // Lists that would make the file too long to be read back are refused.
  for (int i = 0; i < 400; ++i)
    ASSERT_TRUE(
        s->mp3Config->fileList->Append("C:\\Music\\" + std::string(240, 'x') + std::to_string(i)));
  // The 400 names add 101,090 bytes: 9 for the folder, 240 letters and a NUL each, plus 1,090
  // digits in all. The refusal must leave the old file as it was.
  EXPECT_FALSE(s->Save(nullptr));
  EXPECT_EQ(ReadBytes(IniPath()), original);
  // Besides what SetUp made, only the settings file may be in the folder; anything else would be a
  // leftover of a failed save.
  for (const auto& entry : fs::directory_iterator(install_))
    EXPECT_TRUE(entry.path().filename() == "Aircraft" || entry.path().filename() == "tem" ||
                entry.path().filename() == kSettingsFileName)
        << "left behind: " << entry.path();
}

// A save that runs into the file-size limit fails as on a full disk: the
// program lives on, the old file stays and no temporary is left behind.
TEST_F(SettingsTest, SaveBeyondTheFileSizeLimitFailsAndLeavesNoTemporary) {
  const auto original = SettingsFile();
  WriteBytes(IniPath(), original);
  auto s = LoadStore();
  s->displayWidth = 800;
  // The limit is set in a child process, because a lowered hard limit would stay with the test
  // program and hit later tests.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 1024 bytes is less than the 3520-byte image, so the save is bound to run into the limit.
    const rlimit limit{1024, 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    // The result is turned round: 0 means that Save reported the failure as it should. _exit skips
    // the exit handlers and the buffered output inherited from the parent.
    _exit(s->Save(nullptr) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A write beyond the limit raises SIGXFSZ, which ends a process by default, so a normal exit
  // shows that the save withstood it.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
  EXPECT_EQ(ReadBytes(IniPath()), original);
  for (const auto& entry : fs::directory_iterator(install_))
    EXPECT_TRUE(entry.path().filename() == "Aircraft" || entry.path().filename() == "tem" ||
                entry.path().filename() == kSettingsFileName)
        << "left behind: " << entry.path();
}

TEST_F(SettingsTest, RunSwitchDrawsRandomColoursWithoutSavingThem) {
  FileSpec spec;
  // The word at 112 turns random colours on; it takes this word and a marker together to replace
  // the stored ones.
  spec.image = [](std::vector<uint8_t>& b) { Put32(b, 112, 1); };
  const auto original = SettingsFile(spec);
  WriteBytes(IniPath(), original);

  // The configure switch shows the stored colours.
  auto shown = LoadStore(nullptr);
  EXPECT_EQ(shown->skyColour, 0xFF405060u);
  EXPECT_EQ(shown->fogColour, 0xFF708090u);

  // Draws the twelve numbers ahead of the store. Seeding with 99 again below gives the store the
  // same sequence, so nothing in Load may draw before the colours do.
  plat::SeedRand(99);
  std::vector<int> draws;
  for (int i = 0; i < 12; ++i) draws.push_back(plat::Rand());
  // Maps a draw to 63 through 255: a low byte of 0 gives 85 * 3 / 4 = 63, 100 gives 138 and 255
  // gives 255.
  auto sky = [&](int i) { return static_cast<uint32_t>(((draws[i] & 255) + 85) * 3 / 4); };
  // Uses bits 2 to 7 of the draw, which gives 192 to 255, so these colours stay pale; a draw of
  // 100 gives 192 + 25 = 217.
  auto pale = [&](int i) { return static_cast<uint32_t>(0xC0 + ((draws[i] >> 2) & 63)); };
  // Sky channels drawn R, G, B; the others G, R, B.
  const uint32_t expectSky = 0xFF000000u | sky(0) << 16 | sky(1) << 8 | sky(2);
  // Draw 3 is green and draw 4 red, hence the swapped indices. Draws 6 to 8 belong to the cloud
  // colour, which is checked for its range only.
  const uint32_t expectFog = 0xFF000000u | pale(4) << 16 | pale(3) << 8 | pale(5);
  const uint32_t expectLight = 0xFF000000u | pale(10) << 16 | pale(9) << 8 | pale(11);

  plat::SeedRand(99);
  auto run = LoadStore("saver.ini");
  EXPECT_EQ(run->skyColour, expectSky);
  EXPECT_EQ(run->fogColour, expectFog);
  EXPECT_EQ(run->lightColour, expectLight);
  for (uint32_t c : {run->fogColour, run->cloudColour, run->lightColour})
    for (int shift : {0, 8, 16}) EXPECT_GE((c >> shift) & 255, 0xC0u);
  // The drawn colours live in memory only, and the stored ones stay in the file.
  EXPECT_EQ(ReadBytes(IniPath()), original);
}

TEST_F(SettingsTest, AircraftOrdersAndTerrainPick) {
  auto s = LoadStore();
  // Order 2 drops repeated names and order 3 keeps them, both with ".cu" added; order 0 below
  // gives the plain list, and an order outside the known ones gives null.
  EXPECT_EQ(Split(s->GetAircraftOrder(2)), (std::vector<std::string>{"f16.cu", "null.cu"}));
  EXPECT_EQ(Split(s->GetAircraftOrder(3)),
            (std::vector<std::string>{"f16.cu", "f16.cu", "f16.cu", "f16.cu", "null.cu"}));
  EXPECT_EQ(s->GetAircraftOrder(4), nullptr);
  const char* listed = s->GetAircraftOrder(0);
  EXPECT_EQ(Split(listed).size(), 5u);
  // Four names of 4 bytes and one of 5 end at 21, where the second NUL closes the list.
  EXPECT_EQ(listed[4 * 4 + 5], '\0') << "closed by one more NUL";

  // An empty terrain folder leaves only the picture terrain to pick.
  EXPECT_STREQ(s->ResolveTerrainName(0), "bmp");
  EXPECT_STREQ(s->ResolveTerrainName(0), "bmp") << "resolved once, kept";

  WriteBytes(install_ / "tem" / "north.tem", {1});
  // Expected as "a": the name ends at its first dot, not at the extension.
  WriteBytes(install_ / "tem" / "a.b.tem", {1});
  std::set<std::string> picks;
  for (int i = 0; i < 60; ++i) {
    // A resolved name replaces "random" and is then kept, so it has to be set back before each
    // draw.
    std::strcpy(s->terrainName, "random");
    picks.insert(s->ResolveTerrainName(0));
  }
  // If the three names are equally likely, one of them is missing after 60 draws with a chance of
  // about (2/3)^60, or 3 in 100 billion, so the check holds without a fixed seed.
  EXPECT_EQ(picks, (std::set<std::string>{"bmp", "north", "a"}));

  // Only the lower-case word asks for a draw; any other spelling is taken as a terrain's name.
  std::strcpy(s->terrainName, "Random");
  EXPECT_STREQ(s->ResolveTerrainName(0), "Random");
}

TEST(StringListTest, ShuffleAndDuplicatesFollowTheOrderModes) {
  StringList list;
  for (const char* name : {"F16", "f16", "null"}) ASSERT_TRUE(list.Append(name));
  // Duplicates are found without regard to case, and the first spelling is the one kept.
  EXPECT_EQ(Split(list.GetOrder(2)), (std::vector<std::string>{"F16.cu", "null.cu"}));
  EXPECT_EQ(Split(list.GetOrder(3)), (std::vector<std::string>{"F16.cu", "f16.cu", "null.cu"}));
  EXPECT_EQ(list.GetOrder(-1), nullptr);

  std::vector<std::string> shuffled = Split(list.GetOrder(1));
  // The order is random, so the names are sorted before comparing. Order 1 also returns them
  // without ".cu".
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, (std::vector<std::string>{"F16", "f16", "null"}));

  StringList empty;
  // An empty list still gives a readable, closed list, not null as an unknown order does.
  EXPECT_EQ(empty.GetOrder(1)[0], '\0');
  EXPECT_EQ(empty.PickRandomAvailable(), nullptr) << "no available list, nothing to pick";

  // Growth keeps every item while the text area moves.
  StringList big;
  for (int i = 0; i < 130; ++i) ASSERT_TRUE(big.Append("item" + std::to_string(i)));
  // 160 fits growth by 50 slots from ten: 10, 60, 110, 160. The 130 items pass through three such
  // moves, and the first and last must survive them.
  EXPECT_EQ(big.capacity, 160);
  EXPECT_EQ(big.textCapacity, 160 * 65);
  EXPECT_STREQ(big.Item(0), "item0");
  EXPECT_STREQ(big.Item(129), "item129");
  EXPECT_EQ(Split(big.GetOrder(3)).back(), "item129.cu");
  // 259 characters and a NUL fill the 260 bytes an item may have, so 260 characters are refused.
  // An empty name is refused too; in a list of NUL-ended names it would read as the end.
  EXPECT_FALSE(big.Append(std::string(260, 'z')));
  EXPECT_FALSE(big.Append(""));
  EXPECT_TRUE(big.Append(std::string(259, 'z')));
}

}  // namespace
