/*
 * Runs the stored settings, the path resolver and the engine log inside folders made for each
 * test. The fixture redirects the registry and the current folder before a store is built, because
 * a store fills in its defaults on construction and derives some from the current folder. The
 * text-backed store needs no fixture, since its values sit in a map the test fills directly.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sys/paths.h"
#include "platform/sys/registry.h"
#include "player/engine_errors.h"
#include "player/engine_log.h"
#include "player/engine_paths.h"
#include "player/player_prefs.h"
#include "stage_fixtures.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kKey = "SOFTWARE\\Quillmar\\skyrondo\\Mp3player";

// A registry store and a current folder of the test's own.
class PrefsTest : public ::testing::Test {
 protected:
  // The order counts: the folders must exist before one becomes current, and the variable must be
  // set before the reload. Expected paths are built from cwd_, as root_ may be spelled differently
  // from what the platform reports.
  void SetUp() override {
    root_ = fs::path(TempFolder()) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "install");
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    plat::ReloadRegistryForTesting();
    ASSERT_TRUE(plat::SetCurrentFolder((root_ / "install").string()));
    cwd_ = plat::GetCurrentFolder();
  }
  void TearDown() override { plat::ReloadRegistryForTesting(); }

  // Answers -1 when the key cannot be opened, so a missing key is not taken for an empty one. n is
  // both index and count.
  static int ValueCount() {
    plat::RegistryKey key = nullptr;
    if (plat::OpenRegistryKey(plat::kRegistryCurrentUser, kKey, &key) != plat::kRegOk) return -1;
    int n = 0;
    std::string name;
    uint32_t type;
    while (plat::EnumRegistryValue(key, static_cast<uint32_t>(n), &name, &type) == plat::kRegOk) ++n;
    plat::CloseRegistryKey(key);
    return n;
  }

  fs::path root_;
  std::string cwd_;
};

std::string Text(PlayerPrefs& prefs, const char* name) {
  char buffer[1024];
  uint32_t size = sizeof buffer;
  EXPECT_EQ(prefs.GetString(name, buffer, &size), kError_Success) << name;
  return buffer;
}

int32_t Int(PlayerPrefs& prefs, const char* name) {
  // An unlikely start value, so a read that claims success without storing a number fails the
  // comparison.
  int32_t value = -12345;
  EXPECT_EQ(prefs.ReadInt(name, &value), kError_Success) << name;
  return value;
}

}  // namespace

TEST_F(PrefsTest, FirstStartWritesEveryDefaultOnceAndKeepsWhatIsThere) {
  {
    RegistryPlayerPrefs prefs;
    ASSERT_TRUE(prefs.hasKey());
    EXPECT_EQ(ValueCount(), 51);
    EXPECT_EQ(Text(prefs, "InstallDirectory"), cwd_);
    EXPECT_EQ(Text(prefs, "SaveMusicDirectory"), cwd_ + "/mmp");
    EXPECT_EQ(Text(prefs, "DatabaseDirectory"), cwd_ + "/mdb");
    EXPECT_EQ(Text(prefs, "UI"), "melodeck.ui");
    EXPECT_EQ(Text(prefs, "PMO"), "soundcard.pmo");
    EXPECT_EQ(Text(prefs, "MainWindowPos"), "-1,-1");
    EXPECT_EQ(Text(prefs, "ThemePath"), "");
    int32_t kb = 0;
    EXPECT_EQ(prefs.GetInputBufferSize(&kb), kError_Success);
    EXPECT_EQ(kb, 64);
    EXPECT_EQ(Int(prefs, "OutputBufferSize"), 512);
    EXPECT_EQ(Int(prefs, "DecoderThreadPriority"), 5);
    EXPECT_EQ(Int(prefs, "PlaylistRepeat"), 2);
    EXPECT_EQ(Int(prefs, "Volume"), 85);
    bool flag = false;
    EXPECT_EQ(prefs.ReadBool("UseTitleStreaming", &flag), kError_Success);
    EXPECT_TRUE(flag);
    EXPECT_EQ(prefs.GetPlaylistShuffle(&flag), kError_Success);
    EXPECT_FALSE(flag);
    char buffer[16];
    uint32_t size = sizeof buffer;
    for (const char* none : {"LibraryPath", "TextUI", "ALSADevice", "EsounDHost"})
      EXPECT_EQ(prefs.GetString(none, buffer, &size), kError_NoPreferenceValue) << none;

    // Changes of the run, and a value of another type than expected.
    EXPECT_EQ(prefs.WriteInt("Volume", 40), kError_Success);
    EXPECT_EQ(prefs.SetString("InputBufferSize", "abc"), kError_Success);
  }
  RegistryPlayerPrefs again;
  EXPECT_EQ(ValueCount(), 51) << "a second start writes nothing new";
  // Defaults go only to names that are absent, so Volume stays 40 instead of returning to 85.
  EXPECT_EQ(Int(again, "Volume"), 40);
  EXPECT_EQ(Text(again, "InputBufferSize"), "abc") << "left as it was";
  int32_t kb = 0;
  // A stored value of the wrong type is an error of its own: neither the default of 64 nor the
  // answer for an absent value comes back.
  EXPECT_EQ(again.GetInputBufferSize(&kb), kError_Unknown);
}

TEST_F(PrefsTest, TheProgramInTheCurrentFolderClaimsTheInstallDirectory) {
  ASSERT_TRUE(plat::WriteRegistryString(plat::kRegistryCurrentUser, kKey, "InstallDirectory",
                                        "/elsewhere"));
  {
    RegistryPlayerPrefs prefs;
    EXPECT_EQ(Text(prefs, "InstallDirectory"), "/elsewhere") << "no program here: kept";
  }
  // The name alone decides, as one byte of content is enough. The file has to be there before the
  // next store is built, which is when the directory is taken over.
  std::ofstream(root_ / "install" / "melodeck.exe") << "x";
  RegistryPlayerPrefs prefs;
  EXPECT_EQ(Text(prefs, "InstallDirectory"), cwd_);
  EXPECT_EQ(Text(prefs, "DatabaseDirectory"), cwd_ + "/db");
  char folder[260];
  // BeginPluginDirs answers 1 with the first folder filled in. The install directory is the only
  // one here, so the next call reports the end.
  EXPECT_EQ(prefs.BeginPluginDirs(folder, sizeof folder), 1);
  EXPECT_EQ(folder, cwd_);
  EXPECT_EQ(prefs.NextPluginDir(folder, sizeof folder), kError_NoMoreLibDirs);
  EXPECT_STREQ(folder, "");
  EXPECT_EQ(prefs.EndPluginDirs(), kError_Success);
}

TEST_F(PrefsTest, StringReadsAnswerSizesAndFailuresClearly) {
  RegistryPlayerPrefs prefs;
  // A null buffer with size 0 asks for the length: the call fails as too small but stores 12, the
  // 11 characters plus the NUL.
  uint32_t size = 0;
  EXPECT_EQ(prefs.GetString("UI", nullptr, &size), kError_BufferTooSmall);
  EXPECT_EQ(size, 12u) << "\"melodeck.ui\" with its NUL";
  char small[4] = "xyz";
  size = sizeof small;
  EXPECT_EQ(prefs.GetString("UI", small, &size), kError_BufferTooSmall);
  EXPECT_STREQ(small, "") << "the buffer keeps an empty string";
  EXPECT_EQ(prefs.GetString(nullptr, small, &size), kError_BadParameter);
  EXPECT_EQ(prefs.GetString("UI", small, nullptr), kError_BadParameter);
  // A null buffer that claims room for 4 bytes is a caller's mistake, not a question about the
  // length.
  size = 4;
  EXPECT_EQ(prefs.GetString("UI", nullptr, &size), kError_BadParameter);
  int32_t number = 0;
  EXPECT_EQ(prefs.ReadInt("UI", &number), kError_Unknown) << "a text is not a number";
  EXPECT_EQ(prefs.ReadInt("NoSuchValue", &number), kError_NoPreferenceValue);

  // A store without a key (no component named) answers that it has none.
  std::unique_ptr<PlayerPrefs> keyless(prefs.OpenComponentPrefs(nullptr));
  size = sizeof small;
  EXPECT_EQ(keyless->GetString("UI", small, &size), kError_PrefsUnavailable);
  EXPECT_EQ(keyless->WriteInt("Volume", 1), kError_PrefsUnavailable);
  std::unique_ptr<PlayerPrefs> other(prefs.OpenComponentPrefs("Other"));
  EXPECT_EQ(other->WriteInt("Volume", 1), kError_Success);
  EXPECT_EQ(Int(*other, "Volume"), 1);
  EXPECT_EQ(ValueCount(), 51) << "the component's values are its own";
}

TEST(TextPreferences, TypedReadsOverTexts) {
  TextPrefs prefs;
  struct Case {
    const char* text;
    int32_t rc;
    // What the output holds after the call, failed ones included: 12abc keeps the leading 12,
    // while a text without digits or one too large for 32 bits gives -1.
    int32_t value;
  } ints[] = {
      {"42", kError_Success, 42},          {"-7", kError_Success, -7},
      {"12abc", kError_NoPreferenceValue, 12}, {"abc", kError_NoPreferenceValue, -1},
      {"99999999999", kError_NoPreferenceValue, -1},
  };
  for (const Case& c : ints) {
    prefs.values["N"] = c.text;
    int32_t value = 0;
    EXPECT_EQ(prefs.ReadInt("N", &value), c.rc) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  prefs.WriteInt("N", -5);
  EXPECT_EQ(prefs.values["N"], "-5");

  struct BoolCase {
    const char* text;
    int32_t rc;
    bool value;
  } bools[] = {{"TRUE", kError_Success, true},
               {"false", kError_Success, false},
               {"yes", kError_NoPreferenceValue, false}};
  for (const BoolCase& c : bools) {
    prefs.values["B"] = c.text;
    // Starts as the opposite of the expected value, so the reader has to store one even when it
    // fails, as it does for yes.
    bool value = !c.value;
    EXPECT_EQ(prefs.ReadBool("B", &value), c.rc) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  prefs.WriteBool("B", true);
  EXPECT_EQ(prefs.values["B"], "true");

  // The named size and time readers hold values to workable ranges.
  struct Clamp {
    const char* text;
    int32_t kb, seconds;
  } clamps[] = {{"8", 64, 8}, {"512", 512, 60}, {"-3", 64, 0}, {"2000000000", 65536, 60}};
  // One text feeds both readers, which have different limits: 512 is kept as a size but cut to 60
  // as a time, and -3 is raised to 64 and to 0.
  for (const Clamp& c : clamps) {
    prefs.values["OutputBufferSize"] = prefs.values["StreamBufferInterval"] = c.text;
    int32_t kb = 0, seconds = 0;
    EXPECT_EQ(prefs.GetOutputBufferSize(&kb), kError_Success);
    EXPECT_EQ(prefs.GetStreamBufferInterval(&seconds), kError_Success);
    EXPECT_EQ(kb, c.kb) << c.text;
    EXPECT_EQ(seconds, c.seconds) << c.text;
  }

  // Every default goes in once, as text.
  prefs.values.clear();
  prefs.WriteMissingDefaults();
  EXPECT_EQ(prefs.values.size(), 43u);
  EXPECT_EQ(prefs.values["InputBufferSize"], "64");
  EXPECT_EQ(prefs.values["UseTitleStreaming"], "true");
  // Counts writes rather than entries, since writing the same names again would leave the map's
  // size unchanged.
  int writes = prefs.writes;
  prefs.WriteMissingDefaults();
  EXPECT_EQ(prefs.writes, writes);
}

// Each row is rewritten in place, and a relative one is joined to the current folder. In
// /home/x/../y/./z.mp3 the .. removes x and the . vanishes, giving /home/y/z.mp3, whereas /.. has
// nothing to remove and stays. The dot in name./x is part of a name, so it is kept.
TEST_F(PrefsTest, ResolvePathMakesAbsoluteCanonicalPaths) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"C:\\a\\..\\b\\.\\c.mp3", "C:\\b\\c.mp3"},
      {"C:\\a\\\\b\\", "C:\\a\\b"},
      {"C:\\", "C:\\"},
      {"\\\\server\\share\\..\\x", "\\\\server\\x"},
      {"/home/x/../y/./z.mp3", "/home/y/z.mp3"},
      {"/a//b/", "/a/b"},
      {"/a/b/..", "/a"},
      {"/..", "/.."},
      {"song.mp3", cwd_ + "/song.mp3"},
      {"music/../song.mp3", cwd_ + "/song.mp3"},
      {"name./x", cwd_ + "/name./x"},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    ResolvePath(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST_F(PrefsTest, AnOpenLogWritesOnlyEnabledCategories) {
  {
    EngineLog log("engine.log");
    ASSERT_TRUE(log.Open());
    // An open log answers 4 for a category that is switched off. A 0 below means the line was
    // written, though a closed log also answers 0.
    EXPECT_EQ(log.LogCategory(EngineLog::kInput, "skipped %d", 1), 4u);
    log.categoryMask = 1u << EngineLog::kInput;
    EXPECT_EQ(log.LogCategory(EngineLog::kInput, "PMI: filebuffer thread exit\n"), 0u);
    // Category numbers wrap at 32, so kInput + 32 tests the same mask bit and prints the same
    // label.
    EXPECT_EQ(log.LogCategory(EngineLog::kInput + 32, "wraps %d\n", 2), 0u);
    // Written although the mask holds only the input bit: errors do not depend on it.
    log.LogError("Cannot setup the audio decode process: %d\n", 26);
  }
  // Read only after the block above has destroyed the log, so its output has reached the file.
  std::ifstream in(root_ / "install" / "engine.log");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all,
            "Input: PMI: filebuffer thread exit\n"
            "Input: wraps 2\n"
            "Error: Cannot setup the audio decode process: 26\n");
}
