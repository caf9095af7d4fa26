/*
 * Gives each settings test a fresh install folder under HOME and resets the globals such a test
 * may change. SetUp rebuilds the folder, writes its path to the registry store and leaves
 * gSettings null, so a test can put a file at Ini() first and then call LoadSettings to read it.
 * TearDown takes the headless drivers and hooks out again and deletes gSettings. FileBytes and
 * U32At let a test look at a written file byte by byte.
 */
#pragma once
// An install folder with terrain and aircraft type files, named by this
// case's registry store, and the settings loaded as the configure switch
// loads them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frame/settings_sheet.h"
#include "frame/settings_store.h"
#include "platform/sys/paths.h"
#include "platform/sys/registry.h"
#include "platform/ui/choosers.h"
#include "platform/ui/message_box.h"

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, not an error.
inline std::vector<uint8_t> FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Reads little-endian whatever the host's byte order: 78 56 34 12 gives 0x12345678. The caller
// must make sure that at + 4 does not pass the end, since operator[] checks nothing.
inline uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return v;
}

class SheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    install_ = fs::path(home) / "Install";
    // Without this an ini file saved by an earlier test would still be there.
    fs::remove_all(install_);
    fs::create_directories(install_ / "tem");
    fs::create_directories(install_ / "aircraft");
    for (const char* name : {"tem/north.tem", "tem/south.tem", "aircraft/F15.cu",
                             "aircraft/mig29.cu", "aircraft/su27.cu"})
      std::ofstream(install_ / name) << "x";
    fs::create_directories(fs::path(home) / "config");
    plat::ReloadRegistryForTesting();
    ASSERT_TRUE(plat::WriteRegistryString(plat::kRegistryCurrentUser, kSettingsRegistryKey,
                                          "installdir", install_.string()));
    delete gSettings;
    gSettings = nullptr;
    gTerrainChoiceList.reset();
    gMp3EditedList = kIdFileList;
  }

  void TearDown() override {
    plat::SetHeadlessSheetDriver(nullptr);
    plat::SetHeadlessDialogDriver(nullptr);
    plat::SetChooserTestHook(nullptr);
    plat::SetMessageBoxTestHook(nullptr);
    delete gSettings;
    gSettings = nullptr;
  }

  // The store as the configure switch makes it: from the file when there is one.
  void LoadSettings() {
    delete gSettings;
    gSettings = new SettingsStore;
    gSettings->Load(nullptr);
  }

  fs::path Ini() const { return install_ / kSettingsFileName; }

  fs::path install_;
};
