// The uninstall after a real install into a private home: exactly what the
// installer made goes, the person's own files and planted links stay, and a
// copy running elsewhere removes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "../../setup/install/install_fixture.h"
#include "frame/uninstall.h"
#include "platform/sys/registry.h"
#include "platform/sys/special_folders.h"
#include "platform/ui/message_box.h"
#include "setup/install.h"
#include "setup/install_manifest.h"
#include "setup/setup_dialog.h"

namespace fs = std::filesystem;

namespace {

// Runs the uninstaller on a home folder filled by the real install dialog, then checks the file
// tree, the registry and the finish message. Install() drives the setup dialog headless and
// returns the folder the product landed in, and HomeTree() snapshots taken around each step show
// what came and went. Refused runs are held to an unchanged tree, and one test takes the list of
// installed items through its encoder and decoder without touching the disk. The dialog driver and
// the message box hook are global, so the fixture clears both after each test.
fs::path BinaryDir() {
  const char* dir = std::getenv("SKY_BINARY_DIR");
  // With the variable unset the result is an empty path, so a path built on it is relative to the
  // working directory.
  return dir ? fs::path(dir) : fs::path();
}

// Every file, folder and link below the home, by path (links by their
// target), but for the registry store's folder.
std::map<std::string, std::string> HomeTree(const fs::path& home) {
  // A folder is stored as "/", a link as "-> target" and a file as its size in digits. Two trees
  // compare equal when paths and these marks agree; file contents are not read.
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path& p = it->path();
    const std::string rel = p.lexically_relative(home).string();
    // Paths are relative to the home, so only a top-level "config" matches. Stopping the descent
    // as well as skipping the entry keeps registry writes from showing up as changed files.
    if (rel == "config") {
      it.disable_recursion_pending();
      continue;
    }
    // The link test has to come first: is_directory and file_size follow links, so a link to a
    // folder would otherwise be recorded as a plain folder.
    if (fs::is_symlink(fs::symlink_status(p))) tree[rel] = "-> " + fs::read_symlink(p).string();
    else if (fs::is_directory(p)) tree[rel] = "/";
    else tree[rel] = std::to_string(fs::file_size(p));
  }
  return tree;
}

class UninstallTest : public ::testing::Test {
 protected:
  // The hooks installed by a test capture its local variables by reference. Clearing them here
  // keeps a later dialog or message box from calling into a finished test.
  void TearDown() override {
    plat::SetHeadlessDialogDriver(nullptr);
    plat::SetMessageBoxTestHook(nullptr);
  }

  // Installs through the install dialog, driven headless, from the given installer.
  fs::path Install(const fs::path& installer) {
    // The dialog is constructed without arguments, so the installer to read is handed over through
    // this global before the dialog runs.
    gSetupSourceFile = installer;
    const fs::path target = fx.home / "Games";
    std::string finish;
    // One driver serves both pages of the dialog. The page with the finish text is recorded and
    // closed; on the other one the folder is typed before Install is clicked.
    plat::SetHeadlessDialogDriver([&](plat::DialogHandle d) {
      if (plat::HasDialogItem(d, kIdFinishText)) {
        finish = plat::GetDialogItemText(d, kIdFinishText);
        plat::ClickDialogButton(d, kIdFinish);
        return;
      }
      plat::TypeDialogItemText(d, kIdFolder, target.string());
      plat::ClickDialogButton(d, kIdInstall);
    });
    SetupDialog dialog;
    dialog.DoModal();
    // The driver holds a reference to the local finish text, so it must be gone before this
    // function returns.
    plat::SetHeadlessDialogDriver(nullptr);
    // An ASSERT cannot be used in a function that returns a value, so a failed install is recorded
    // here and the test carries on.
    EXPECT_EQ(finish, "Installed successfully!");
    // The dialog is given "Games" and the product goes into a "skyrondo" folder below it. That
    // makes Games itself a folder the install created, which the uninstall tests rely on.
    return target / "skyrondo";
  }

  // Any failure to open the key counts as absent. An opened key is closed again at once, so the
  // check leaves no handle behind.
  static bool HasKey(plat::RegistryKey root, const char* path) {
    plat::RegistryKey key = nullptr;
    if (plat::OpenRegistryKey(root, path, &key) != plat::kRegOk) return false;
    plat::CloseRegistryKey(key);
    return true;
  }

  InstallFixture fx;
};

TEST_F(UninstallTest, RemovesExactlyWhatTheBuiltInstallerInstalled) {
  const fs::path installer = BinaryDir() / "installer" / kSetupPackOutput;
  ASSERT_TRUE(fs::exists(installer));
  // Taken before the install, so that whatever the fixture already put in the home can be
  // subtracted at the end.
  const auto before = HomeTree(fx.home);
  const fs::path install = Install(installer);
  ASSERT_TRUE(fs::is_regular_file(install / "TEXPK.DAT"));
  const fs::path menu = plat::GetSpecialFolder(plat::SpecialFolder::kPrograms) / "skyrondo";
  const fs::path scr = plat::GetSpecialFolder(plat::SpecialFolder::kWindows) / "skyrondo.scr";
  ASSERT_TRUE(fs::is_regular_file(menu / "settings.desktop"));
  ASSERT_TRUE(fs::is_regular_file(scr));
  ASSERT_EQ(fx.ReadString(false, kSetupScreenSaverKey, kSetupScreenSaverValue), scr.string());

  // What the person made: their own aircraft and terrain, the program's
  // settings, and a link planted where an installed file was.
  WriteText(install / "aircraft" / "mine.cu", "my aircraft");
  WriteText(install / "tem" / "mine.tem", "my terrain");
  WriteText(install / "skyrondo.ini", "settings");
  WriteText(fx.temp.path() / "precious.txt", "keep me");
  // A note of the person's beside the screen-saver folder keeps the
  // product's data folder; the emptied screen-saver folder goes.
  const fs::path scrFolder = scr.parent_path();
  WriteText(scrFolder.parent_path() / "notes.txt", "mine");
  // The installed file has to go first, since create_symlink fails on a name that exists. The link
  // then sits at a path on the installer's list but leads to a file outside the home.
  fs::remove(install / "readme.htm");
  fs::create_symlink(fx.temp.path() / "precious.txt", install / "readme.htm");
  ASSERT_TRUE(plat::WriteRegistryString(plat::kRegistryCurrentUser,
                                        "Software\\Quillmar\\skyrondo\\Mp3player", "x", "1"));

  const UninstallReport report = UninstallProduct(install.string());
  ASSERT_FALSE(report.refused) << report.refusal;

  // Exactly the person's things remain, with the folders that hold them.
  auto after = HomeTree(fx.home);
  // Subtracting the first snapshot leaves the paths that the install or the person added and the
  // uninstall did not take away.
  std::set<std::string> left;
  for (const auto& [path, what] : after)
    if (!before.count(path)) left.insert(path);
  const std::string base = install.lexically_relative(fx.home).string();
  // With base "Games/skyrondo" the terrain file is "Games/skyrondo/tem/mine.tem". The sets are
  // compared whole, so a leftover installed file fails the test just as a lost personal file does.
  std::set<std::string> expected{"Games",         base, base + "/aircraft", base + "/aircraft/mine.cu",
                                 base + "/tem", base + "/tem/mine.tem", base + "/readme.htm",
                                 "data/skyrondo", "data/skyrondo/notes.txt"};
  EXPECT_FALSE(fs::exists(scrFolder));
  // The shared folders the install steps make on the way (the desktop, the
  // applications menu) stay, empty.
  for (const char* shared : {"Desktop", "data/applications"}) {
    // The count check runs before after[shared], which would insert a missing path. Only the
    // folder itself is added to the expected set, so a file left inside it would still break the
    // comparison.
    if (!before.count(shared) && after.count(shared) && after[shared] == "/") expected.insert(shared);
  }
  EXPECT_EQ(left, expected);
  // The link must survive with its target text intact, and "keep me" is still 7 bytes long: the
  // uninstall neither removed the link nor wrote through it.
  EXPECT_EQ(after[base + "/readme.htm"], "-> " + (fx.temp.path() / "precious.txt").string());
  EXPECT_EQ(ReadBytes(fx.temp.path() / "precious.txt").size(), 7u);

  // The finish message names what stayed and why.
  const std::string text = UninstallFinishText(report);
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(text.rfind("Uninstall finished !\n\nNot removed:\n", 0), 0u) << text;
  EXPECT_NE(text.find((install / "readme.htm").string() + ": it is no longer what was installed"),
            std::string::npos) << text;
  EXPECT_NE(text.find((install / "tem").string() + "/: it holds files that were not installed"),
            std::string::npos) << text;
  // Folders inside the install are reported with a slash before the colon, while the install
  // folder and the product's data folder appear without one.
  EXPECT_NE(text.find(install.string() + ": it holds files that were not installed"),
            std::string::npos) << text;
  EXPECT_NE(text.find((install / "aircraft").string() + "/: it holds files that were not installed"),
            std::string::npos) << text;
  EXPECT_NE(text.find(scrFolder.parent_path().string() + ": it holds files that were not installed"),
            std::string::npos) << text;
  // The link, aircraft/ and tem/ (installed folders holding the person's
  // files), the install folder, Games, the product's data folder.
  EXPECT_EQ(report.kept.size(), 6u) << text;

  EXPECT_FALSE(HasKey(plat::kRegistryCurrentUser, kSetupProductKey));
  EXPECT_FALSE(HasKey(plat::kRegistryLocalMachine, kSetupUninstallKey));
  // The key above the product's own stays, although the product key and the uninstall entry are
  // gone.
  EXPECT_TRUE(HasKey(plat::kRegistryCurrentUser, "Software\\Quillmar"));
  EXPECT_EQ(fx.ReadString(false, kSetupScreenSaverKey, kSetupScreenSaverValue), "<missing>");
}

TEST_F(UninstallTest, AnEmptiedInstallGoesWithItsFolders) {
  // The fixture's own installer serves here, so this test does not depend on SKY_BINARY_DIR.
  const fs::path install = Install(fx.installer);
  const auto installed = HomeTree(fx.home);
  const UninstallReport report = UninstallProduct(install.string());
  // With nothing kept, the finish text is the bare first line, without the "Not removed" section.
  EXPECT_TRUE(report.kept.empty()) << UninstallFinishText(report);
  EXPECT_EQ(UninstallFinishText(report), "Uninstall finished !");
  EXPECT_FALSE(fs::exists(install.parent_path()));  // "Games" was made by the install
  // So were the screen-saver folder and the product's data folder above it.
  const fs::path scrFolder = plat::GetSpecialFolder(plat::SpecialFolder::kWindows);
  EXPECT_FALSE(fs::exists(scrFolder));
  EXPECT_FALSE(fs::exists(scrFolder.parent_path()));
  // Cleaning up stops one level higher: the folder that holds the product's data folder must still
  // be there.
  EXPECT_TRUE(fs::is_directory(scrFolder.parent_path().parent_path()));
  EXPECT_GT(installed.size(), HomeTree(fx.home).size());
  // A second run finds nothing installed.
  const UninstallReport again = UninstallProduct(install.string());
  EXPECT_TRUE(again.refused);
}

TEST_F(UninstallTest, ACopyElsewhereOrAnUnknownInstallRemovesNothing) {
  const fs::path install = Install(fx.installer);
  const fs::path copy = fx.temp.path() / "copy";
  fs::create_directories(copy);
  // The link lies outside the home, so the snapshots do not see it. It is used at the end of the
  // test, as a second way to name the installed folder.
  fs::create_directory_symlink(install, fx.temp.path() / "linked");
  const auto installed = HomeTree(fx.home);

  const UninstallReport elsewhere = UninstallProduct(copy.string());
  EXPECT_TRUE(elsewhere.refused);
  // The refusal has to name the folder the uninstall was started from, so the person can tell
  // which copy was run.
  EXPECT_NE(elsewhere.refusal.find("runs from " + copy.string()), std::string::npos);
  EXPECT_NE(elsewhere.refusal.find("Nothing was removed."), std::string::npos);
  EXPECT_EQ(HomeTree(fx.home), installed);
  EXPECT_TRUE(HasKey(plat::kRegistryCurrentUser, kSetupProductKey));

  // Lists the installer did not write: refused as a whole.
  struct Case {
    const char* what;
    std::vector<uint8_t> value;
  };
  // Builds a list with a single entry: the text, a NUL that ends the entry, and a second NUL that
  // ends the list. "x:skyrondo" thus becomes ten characters and two zero bytes.
  auto list = [](std::string text) {
    std::vector<uint8_t> v(text.begin(), text.end());
    v.push_back(0);
    v.push_back(0);
    return v;
  };
  const Case cases[] = {
      {"climbs out", list("f:../../precious.txt")},
      {"absolute file", list("f:/etc/passwd")},
      {"unknown kind", list("x:skyrondo")},
      {"no end", {'f', ':', 'a'}},
      {"empty", {}},
  };
  plat::RegistryKey key = nullptr;
  ASSERT_EQ(plat::OpenRegistryKey(plat::kRegistryCurrentUser, kSetupProductKey, &key), plat::kRegOk);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each turn overwrites the previous value under the same name, so the cases do not build on
    // one another. The raw bytes go in without passing the encoder, which is how malformed lists
    // get there.
    plat::SetRegistryValue(key, kInstallManifestValue, plat::kRegBinary, c.value.data(),
                           static_cast<uint32_t>(c.value.size()));
    const UninstallReport r = UninstallProduct(install.string());
    EXPECT_TRUE(r.refused);
    EXPECT_NE(r.refusal.find("Nothing was removed."), std::string::npos);
    EXPECT_EQ(HomeTree(fx.home), installed);
  }
  // A product key without any list is refused as well, not treated as an empty list.
  plat::DeleteRegistryValue(key, kInstallManifestValue);
  EXPECT_TRUE(UninstallProduct(install.string()).refused);
  plat::CloseRegistryKey(key);
  EXPECT_EQ(HomeTree(fx.home), installed);

  // Run through a link to the installed folder, it is the installed copy.
  const InstallManifest shortList{{"readme.htm"}, {}, {}, {"/etc/passwd"}};
  // This list is well formed, so it decodes. Its shortcut entry is an absolute path, as the format
  // wants, but not one in a shortcut folder.
  const std::vector<uint8_t> bytes = EncodeInstallManifest(shortList);
  ASSERT_EQ(plat::OpenRegistryKey(plat::kRegistryCurrentUser, kSetupProductKey, &key), plat::kRegOk);
  plat::SetRegistryValue(key, kInstallManifestValue, plat::kRegBinary, bytes.data(),
                         static_cast<uint32_t>(bytes.size()));
  plat::CloseRegistryKey(key);
  const UninstallReport linked = UninstallProduct((fx.temp.path() / "linked").string());
  ASSERT_FALSE(linked.refused) << linked.refusal;
  EXPECT_FALSE(fs::exists(install / "readme.htm"));
  EXPECT_TRUE(fs::exists(install / "skyrondo"));  // not on the list
  // The bad shortcut is turned down on its own and reported, while the rest of the list is still
  // carried out: readme.htm is gone by now.
  EXPECT_EQ(linked.kept.at(0), "/etc/passwd: not a place the installer puts its shortcuts");
}

TEST_F(UninstallTest, ManifestEntries) {
  // The first two lists hold paths relative to the install folder, files and then folders; the
  // last two hold absolute paths, created folders and then shortcuts.
  const InstallManifest m{{"skyrondo", "tem/a.tem"}, {"tem"}, {"/home/u/Games"},
                          {"/home/u/Desktop/skyrondo.desktop"}};
  const std::vector<uint8_t> bytes = EncodeInstallManifest(m);
  InstallManifest back;
  std::string error;
  ASSERT_TRUE(DecodeInstallManifest(bytes.data(), bytes.size(), &back, &error)) << error;
  EXPECT_EQ(back, m);
  // The f and d entries must be relative, without "..", ".", empty parts, backslashes or control
  // characters. The c and l entries must be absolute, and the bare root is refused. An entry also
  // needs both its colon and a path.
  const char* bad[] = {"f:a/../b", "f:./a", "f:a//b", "f:a\\b", "d:/abs", "c:rel", "l:/a/../b",
                       "f:a\x01", "f", "f:", "c:/"};
  for (const char* entry : bad) {
    std::vector<uint8_t> v(entry, entry + std::strlen(entry));
    // Both closing NULs are supplied, so the entry itself is the only reason left for a refusal.
    v.push_back(0);
    v.push_back(0);
    EXPECT_FALSE(DecodeInstallManifest(v.data(), v.size(), &back, &error)) << entry;
  }
  // Bytes after the closing NUL are no list of the installer's.
  std::vector<uint8_t> trailing = bytes;
  // The added bytes end in a NUL too, so looking at the last byte alone would not catch them.
  trailing.push_back('x');
  trailing.push_back(0);
  EXPECT_FALSE(DecodeInstallManifest(trailing.data(), trailing.size(), &back, &error));
}

TEST_F(UninstallTest, TheDialogAsksFirstAndReports) {
  const fs::path install = Install(fx.installer);
  // The dialog call takes no folder, so the one to uninstall is set through this global.
  std::snprintf(gProgramFolder, sizeof gProgramFolder, "%s", install.c_str());
  std::vector<std::string> boxes;
  plat::SetMessageBoxTestHook([&](const char* text, const char* caption, uint32_t) {
    boxes.push_back(std::string(caption) + "|" + text);
    return plat::IDOK;
  });
  // The driver captures this variable by reference, so changing it later switches the button
  // clicked without installing a new driver.
  int pick = plat::IDCANCEL;
  plat::SetHeadlessDialogDriver([&](plat::DialogHandle d) {
    EXPECT_EQ(plat::GetDialogCaption(d), "Uninstall skyrondo v2.28");
    EXPECT_EQ(plat::GetDialogItemText(d, kIdUninstallHeading), "Uninstall skyrondo v2.28");
    plat::ClickDialogButton(d, pick);
  });
  // Cancelling returns 0, shows no message box and leaves the install in place.
  EXPECT_EQ(ShowUninstallDialog(nullptr), 0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(fs::exists(install / "skyrondo"));
  pick = plat::IDOK;
  EXPECT_EQ(ShowUninstallDialog(nullptr), 1);
  // Comparing the whole list proves that exactly one box appeared: the report, with no further
  // question before it.
  EXPECT_EQ(boxes, (std::vector<std::string>{"skyrondo|Uninstall finished !"}));
  EXPECT_FALSE(fs::exists(install));
}

}  // namespace
