// The install steps run headless against a private home: files, registry
// values, shortcuts and the finish text.
#include <gtest/gtest.h>

#include "install_fixture.h"
#include "platform/sys/registry.h"
#include "setup/install.h"
#include "setup/pack_archive.h"

namespace fs = std::filesystem;

namespace {

TEST(InstallSteps, FullInstallWritesEverything) {
  InstallFixture fx;
  // With nothing recorded yet, the default lies under the data folder; the last check of this test
  // sees it change to the recorded folder.
  EXPECT_EQ(DefaultInstallFolder(), (fx.data / "Quillmar" / "skyrondo").string());

  gSetupInstallPath = fx.temp.path() / "Games";
  const InstallReport report = InstallProduct(true, true, true);
  EXPECT_TRUE(report.Succeeded());
  EXPECT_EQ(report.FinishText(), "Installed successfully!");

  const fs::path install = fx.temp.path() / "Games" / "skyrondo";
  // InstallProduct writes the final folder back into the global: ".../Games" goes in and
  // ".../Games/skyrondo" comes out. Code that installs twice must therefore set it again.
  EXPECT_EQ(gSetupInstallPath, install);
  // The product has four files and two folders, six entries, so the install must have seven.
  EXPECT_EQ(Snapshot(install).size(), Snapshot(fx.product).size() + 1);   // + its shortcut
  for (const auto& [name, content] : Snapshot(fx.product)) {
    // Looking up a missing name yields "", which matches no product entry: its files all have
    // content and its folders map to "/".
    EXPECT_EQ(Snapshot(install)[name], content) << name;
  }
  // The fixture writes the program through a plain stream and never sets an execute bit, so the
  // bit has to come from packing or installing.
  EXPECT_TRUE((fs::status(install / "skyrondo").permissions() & fs::perms::owner_exec) !=
              fs::perms::none);

  // Registry values.
  EXPECT_EQ(fx.ReadString(false, kSetupProductKey, "installdir"), install.string());
  plat::RegistryKey key = nullptr;
  ASSERT_EQ(plat::OpenRegistryKey(plat::kRegistryCurrentUser, "software\\quillmar\\SKYRONDO", &key),
            plat::kRegOk);
  uint8_t version[8] = {};
  // The size goes in as the buffer's capacity and comes back as the number of bytes stored, which
  // sets the length of the vector compared below.
  uint32_t type = 0, size = sizeof version;
  EXPECT_EQ(plat::QueryRegistryValue(key, "version", &type, version, &size), plat::kRegOk);
  plat::CloseRegistryKey(key);
  EXPECT_EQ(type, plat::kRegBinary);
  // Read as a little-endian number, 28 02 00 00 is 0x228, the digits of v2.28 in hexadecimal.
  EXPECT_EQ(std::vector<uint8_t>(version, version + size), (std::vector<uint8_t>{0x28, 0x02, 0, 0}));
  EXPECT_EQ(fx.ReadString(true, kSetupUninstallKey, "DisplayName"), "skyrondo v2.28");
  // The program path is quoted so that a space in a folder name cannot split it from the switch.
  EXPECT_EQ(fx.ReadString(true, kSetupUninstallKey, "UninstallString"),
            "\"" + (install / "skyrondo").string() + "\" /uninstall");

  // Shortcuts: the program with its switches, started in the install folder.
  const fs::path menu = fx.data / "applications" / "skyrondo";
  const std::string program = (install / "skyrondo").string();
  const std::pair<fs::path, std::string> entries[] = {
      {install / "skyrondo.desktop", program + " /s"},
      {menu / "skyrondo.desktop", program + " /s"},
      {menu / "settings.desktop", program + " /c"},
      {menu / "uninstall skyrondo.desktop", program + " /uninstall"},
      {fx.home / "Desktop" / "skyrondo.desktop", program + " /s"},
  };
  // The raw line is compared without unquoting, which works because the paths used here contain
  // nothing that needs quotes.
  for (const auto& [entry, exec] : entries) EXPECT_EQ(InstallFixture::ExecLine(entry), exec) << entry;
  ASSERT_TRUE(fs::exists(menu / "Read Me.desktop"));

  // The screen saver copy is the program, and it is recorded as current.
  const fs::path scr = fx.data / "skyrondo" / "windows" / "skyrondo.scr";
  // The name differs but the bytes must be the same, since the saver is a plain copy of the
  // installed program.
  EXPECT_EQ(ReadBytes(scr), ReadBytes(install / "skyrondo"));
  EXPECT_EQ(fx.ReadString(false, kSetupScreenSaverKey, kSetupScreenSaverValue), scr.string());

  // The next start offers the folder written last time.
  EXPECT_EQ(DefaultInstallFolder(), install.string());
}

// The three options govern the menu entries, the desktop shortcut and the screen saver. The
// registry values and the shortcut inside the install folder do not depend on them, and the menu
// folder is made but stays empty.
TEST(InstallSteps, NothingCheckedStillRecordsTheInstall) {
  InstallFixture fx;
  gSetupInstallPath = fx.temp.path() / "Saver";
  const InstallReport report = InstallProduct(false, false, false);
  EXPECT_EQ(report.FinishText(), "Installed successfully!");
  const fs::path install = fx.temp.path() / "Saver" / "skyrondo";
  EXPECT_EQ(fx.ReadString(false, kSetupProductKey, "installdir"), install.string());
  EXPECT_NE(fx.ReadString(true, kSetupUninstallKey, "UninstallString"), "<missing>");
  EXPECT_TRUE(fs::exists(install / "skyrondo.desktop"));
  EXPECT_TRUE(fs::is_directory(fx.data / "applications" / "skyrondo"));
  EXPECT_TRUE(fs::is_empty(fx.data / "applications" / "skyrondo"));
  EXPECT_TRUE(fs::is_empty(fx.home / "Desktop"));
  EXPECT_FALSE(fs::exists(fx.data / "skyrondo" / "windows" / "skyrondo.scr"));
  EXPECT_EQ(fx.ReadString(false, kSetupScreenSaverKey, kSetupScreenSaverValue), "<missing>");
}

TEST(InstallSteps, TypedFolders) {
  InstallFixture fx;
  const fs::path t = fx.temp.path();
  WriteText(t / "afile", "x");
  fs::create_directories(t / "linked");
  fs::create_directories(t / "elsewhere");
  // Both spellings are planted because a typed last part that already names the product in any
  // case is kept as typed. Each spelling therefore leads to a different path that has to be
  // checked for a link.
  fs::create_directory_symlink(t / "elsewhere", t / "linked" / "skyrondo");
  fs::create_directory_symlink(t / "elsewhere", t / "linked" / "SKYRONDO");
  struct Case {
    std::string typed;
    std::string expected;   // "" when refused
  };
  // An accepted folder is absolute, is normalised ("Games/../Other" becomes "Other") and gets
  // "skyrondo" added unless it already ends in that name. The last two rows fix the length limit:
  // 1 + 245 bytes plus the 9 of "/skyrondo" make 255 and pass, while one more byte makes 256 and
  // is refused.
  const Case cases[] = {
      {(t / "Games").string(), (t / "Games" / "skyrondo").string()},
      {(t / "Games" / "SKYRONDO").string(), (t / "Games" / "SKYRONDO").string()},
      {(t / "Games").string() + "/", (t / "Games" / "skyrondo").string()},
      {(t / "Games" / ".." / "Other").string(), (t / "Other" / "skyrondo").string()},
      {"/", "/skyrondo"},
      {"", ""},
      {"relative/folder", ""},
      {"~/Games", ""},
      {"C:\\Program Files\\Quillmar", ""},
      {(t / "a\"b").string(), ""},
      {(t / "100%").string(), ""},
      {(t / "linked").string(), ""},                  // holds a planted skyrondo link
      {(t / "linked" / "skyrondo").string(), ""},
      {(t / "linked" / "SKYRONDO").string(), ""},
      {(t / "new\nline").string(), ""},
      {(t / "afile").string(), ""},
      {(t / "afile" / "below").string(), ""},
      {"/" + std::string(245, 'x'), "/" + std::string(245, 'x') + "/skyrondo"},   // 255 bytes
      {"/" + std::string(246, 'x'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    fs::path folder;
    std::string message;
    const bool ok = CheckInstallFolder(c.typed, &folder, &message);
    // The result must agree with the table, and a refusal must also bring a message for the user.
    EXPECT_EQ(ok, !c.expected.empty());
    if (ok) {
      EXPECT_EQ(folder.string(), c.expected);
    } else {
      EXPECT_FALSE(message.empty());
    }
  }
}

TEST(InstallSteps, FailuresAreNamedAndNothingPointsAtThem) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing; each gets the
    // fixture of its own case as an argument.
    void (*arrange)(InstallFixture& fx);
    const char* expected;
  };
  // /proc takes no new folders even from root, so that case fails whichever user runs the tests.
  const Case cases[] = {
      {"no archive",
       [](InstallFixture& fx) { gSetupSourceFile = fx.temp.path() / "setup-program"; },
       "The installer carries no usable files"},
      {"damaged archive",
       [](InstallFixture& fx) {
         auto bytes = ReadBytes(fx.installer);
         // Flipping bits in place keeps the file's size and its directory intact, so the archive
         // still opens and the failure comes while unpacking.
         bytes[bytes.size() - 100] ^= 0x55;   // inside the file data
         WriteBytes(fx.installer, bytes);
       },
       "Could not unpack the files"},
      {"folder cannot be made", [](InstallFixture&) { gSetupInstallPath = "/proc/skyrondo-test"; },
       "Could not create the folder"},
      {"relative folder", [](InstallFixture&) { gSetupInstallPath = "Games"; },
       "Please enter a full folder path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallFixture fx;
    // Set before arrange() runs, so that the two folder cases can replace it with their own path.
    gSetupInstallPath = fx.temp.path() / "Games";
    c.arrange(fx);
    const InstallReport report = InstallProduct(true, true, true);
    EXPECT_FALSE(report.Succeeded());
    EXPECT_EQ(report.FinishText().rfind("Installation failed:\n", 0), 0u) << report.FinishText();
    EXPECT_NE(report.FinishText().find(c.expected), std::string::npos) << report.FinishText();
    // A failed install must leave neither the recorded folder nor a desktop shortcut, otherwise a
    // later start would lead to an incomplete product.
    EXPECT_EQ(fx.ReadString(false, kSetupProductKey, "installdir"), "<missing>");
    EXPECT_FALSE(fs::exists(fx.home / "Desktop" / "skyrondo.desktop"));
  }
}

TEST(InstallSteps, ShortcutAndScreenSaverTroubleAreWarnings) {
  InstallFixture fx;
  // The folder is still empty, so a plain remove works. A file of the same name then blocks both
  // using the folder and making it again.
  fs::remove(fx.home / "Desktop");
  WriteText(fx.home / "Desktop", "a file where the desktop folder should be");
  // The saver copy goes below this path, in "skyrondo/windows", and no folder can be made beneath
  // a file.
  WriteText(fx.data / "skyrondo", "a file where the layer's folder should be");
  gSetupInstallPath = fx.temp.path() / "Games";
  const InstallReport report = InstallProduct(true, true, true);
  EXPECT_TRUE(report.Succeeded());
  // One warning for each obstacle, and no more: the files and the menu entries are unaffected, so
  // the install as a whole still counts as a success.
  EXPECT_EQ(report.warnings.size(), 2u);
  const std::string text = report.FinishText();
  EXPECT_EQ(text.rfind("Installed, with warnings:", 0), 0u) << text;
  EXPECT_NE(text.find("Desktop shortcut"), std::string::npos) << text;
  EXPECT_NE(text.find("Screen saver not set"), std::string::npos) << text;
  EXPECT_EQ(fx.ReadString(false, kSetupProductKey, "installdir"),
            (fx.temp.path() / "Games" / "skyrondo").string());
  EXPECT_EQ(fx.ReadString(false, kSetupScreenSaverKey, kSetupScreenSaverValue), "<missing>");
}

// A planted link where the product folder goes is refused as a whole: nothing
// lands where it points.
TEST(InstallSteps, APlantedLinkAsTheProductFolderIsRefused) {
  InstallFixture fx;
  fs::create_directories(fx.temp.path() / "Games");
  fs::create_directories(fx.temp.path() / "target");
  // The install path names only "Games"; the product folder added to it is what lands on this
  // link.
  fs::create_directory_symlink(fx.temp.path() / "target", fx.temp.path() / "Games" / "skyrondo");
  gSetupInstallPath = fx.temp.path() / "Games";
  const InstallReport report = InstallProduct(true, true, true);
  EXPECT_FALSE(report.Succeeded());
  EXPECT_NE(report.FinishText().find("symbolic link"), std::string::npos) << report.FinishText();
  // An empty target proves that nothing was written through the link before the refusal.
  EXPECT_TRUE(fs::is_empty(fx.temp.path() / "target"));
  EXPECT_EQ(fx.ReadString(false, kSetupProductKey, "installdir"), "<missing>");
  EXPECT_TRUE(fs::is_empty(fx.home / "Desktop"));

  // The archive reader refuses it too, for any caller.
  PackArchive pack;
  // OpenAppended returns the number of entries, with 0 for failure. Calling ExtractInto directly
  // goes around the folder check in InstallProduct, so the reader's own refusal is tested.
  ASSERT_NE(pack.OpenAppended(fx.installer), 0u) << pack.Error();
  EXPECT_FALSE(pack.ExtractInto(fx.temp.path() / "Games" / "skyrondo"));
  EXPECT_TRUE(fs::is_empty(fx.temp.path() / "target"));
}

// user-dirs.dirs may turn the desktop folder off by naming the home folder:
// then there is no desktop to put a shortcut on, and none is made.
TEST(InstallSteps, ATurnedOffDesktopFolderGetsNoShortcut) {
  // The third form needs the absolute home path, which exists only once the fixture does, so a
  // marker stands in for it until then.
  for (const char* line : {"XDG_DESKTOP_DIR=\"$HOME/\"", "XDG_DESKTOP_DIR=\"$HOME\"", "<home>"}) {
    SCOPED_TRACE(line);
    InstallFixture fx;
    // Removed so that a desktop folder made by the install would be noticed below.
    fs::remove(fx.home / "Desktop");
    const std::string text = std::string(line) == "<home>"
                                 ? "XDG_DESKTOP_DIR=\"" + fx.home.string() + "/\""
                                 : std::string(line);
    WriteText(fx.config / "user-dirs.dirs", text + "\n");
    gSetupInstallPath = fx.temp.path() / "Games";
    const InstallReport report = InstallProduct(true, true, false);
    EXPECT_TRUE(report.Succeeded());
    EXPECT_NE(report.FinishText().find("Desktop shortcut not made"), std::string::npos)
        << report.FinishText();
    EXPECT_FALSE(fs::exists(fx.home / "Desktop"));
    // The setting names the home folder itself, so the shortcut must not end up there either.
    EXPECT_FALSE(fs::exists(fx.home / "skyrondo.desktop"));
  }
  // A desktop folder that is not there is not made either.
  InstallFixture fx;
  // This fixture has no user-dirs.dirs, so only the absence of the folder is tested.
  fs::remove(fx.home / "Desktop");
  gSetupInstallPath = fx.temp.path() / "Games";
  EXPECT_TRUE(InstallProduct(true, true, false).Succeeded());
  EXPECT_FALSE(fs::exists(fx.home / "Desktop"));
}

// The screen saver recorded is the copy this run made, never a file an
// earlier install left behind.
TEST(InstallSteps, OnlyThisRunsScreenSaverCopyIsRecorded) {
  InstallFixture fx;
  const fs::path scr = fx.data / "skyrondo" / "windows" / "skyrondo.scr";
  // The stale file sits exactly where the new copy would go, so a check for mere existence would
  // wrongly accept it.
  WriteText(scr, "an older copy");
  // An installer whose archive lacks the program: the copy cannot be made.
  fs::remove(fx.product / "skyrondo");
  std::string error;
  // Rebuilt at the same path, which the fixture has already set as the setup source, so the
  // install reads the new archive without further changes.
  ASSERT_TRUE(BuildInstaller(fx.temp.path() / "setup-program", fx.product.parent_path(),
                             fx.installer, &error))
      << error;
  gSetupInstallPath = fx.temp.path() / "Games";
  const InstallReport report = InstallProduct(false, false, true);
  // Even without the program in the archive the install succeeds; only the saver step turns into a
  // warning.
  EXPECT_TRUE(report.Succeeded());
  EXPECT_NE(report.FinishText().find("Screen saver not set"), std::string::npos)
      << report.FinishText();
  EXPECT_EQ(fx.ReadString(false, kSetupScreenSaverKey, kSetupScreenSaverValue), "<missing>");
}

// The byte sums cover file data only; the trailer's checksum covers the
// directory. One bit flipped in any byte of any entry's name is refused before
// any folder is made.
TEST(InstallSteps, ADamagedNameInTheDirectoryIsRefusedBeforeAnythingIsWritten) {
  InstallFixture fx;
  const std::vector<uint8_t> good = ReadBytes(fx.installer);
  uint64_t start = 0;
  // The trailer's first eight bytes hold the archive's start, lowest byte first, so the loop runs
  // from the highest down: 34 12 followed by zeros gives 0x1234.
  for (int i = 7; i >= 0; --i) start = start << 8 | good[good.size() - kPackTrailerSize + i];
  PackArchive pack;
  const uint32_t entries = pack.OpenAppended(fx.installer);
  // Four files and three folders, counting the top folder "skyrondo", which comes first.
  ASSERT_EQ(entries, 7u) << pack.Error();
  ASSERT_EQ(pack.Entries()[0].Name(), "skyrondo");
  int refused = 0, trials = 0;
  for (uint32_t e = 0; e < entries; ++e) {
    for (uint32_t b = 0; b < kPackNameSize; ++b) {
      // Each trial starts from the intact bytes, so exactly one bit is wrong at a time.
      std::vector<uint8_t> bytes = good;
      // Entries follow the header back to back and each begins with its name field. The flipped
      // bit moves with the byte: byte 0 flips bit 0, byte 10 flips bit 2 (0x04). Bytes behind the
      // end of a short name are covered too.
      bytes[start + kPackHeaderSize + size_t{kPackEntrySize} * e + b] ^= uint8_t(1u << (b % 8));
      WriteBytes(fx.installer, bytes);
      // A successful install changes this global, so it is set anew for every trial.
      gSetupInstallPath = fx.temp.path() / "Games";
      const InstallReport report = InstallProduct(true, true, true);
      ++trials;
      // Failing is not enough: the checksum must be the reason, and the parent folder must not
      // exist yet.
      const bool ok = !report.Succeeded() &&
                      report.FinishText().find("does not match its checksum") != std::string::npos &&
                      !fs::exists(fx.temp.path() / "Games");
      // Counting instead of stopping lets the loop report every position that gets through.
      if (ok) ++refused;
      else ADD_FAILURE() << "entry " << e << " byte " << b << ": " << report.FinishText();
    }
  }
  EXPECT_EQ(refused, trials);
  // 448 trials confirm that both loops ran in full, so equal counts cannot come from an empty run.
  EXPECT_EQ(trials, 7 * 64);
  EXPECT_EQ(fx.ReadString(false, kSetupProductKey, "installdir"), "<missing>");
  EXPECT_TRUE(fs::is_empty(fx.home / "Desktop"));

  // A damaged checksum is a damaged archive too; the intact installer installs.
  std::vector<uint8_t> bytes = good;
  bytes[bytes.size() - 8] ^= 0x01;
  WriteBytes(fx.installer, bytes);
  gSetupInstallPath = fx.temp.path() / "Games";
  EXPECT_FALSE(InstallProduct(false, false, false).Succeeded());
  EXPECT_FALSE(fs::exists(fx.temp.path() / "Games"));
  // The same bytes undamaged must install, which shows that the refusals came from the flipped
  // bits and not from the setup of this test.
  WriteBytes(fx.installer, good);
  gSetupInstallPath = fx.temp.path() / "Games";
  EXPECT_TRUE(InstallProduct(false, false, false).Succeeded());
  EXPECT_TRUE(fs::exists(fx.temp.path() / "Games" / "skyrondo" / "readme.htm"));
}

}  // namespace
