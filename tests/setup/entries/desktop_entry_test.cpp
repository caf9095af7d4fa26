// Installs into folders whose names a desktop's Exec rules treat specially,
// then loads every entry the install wrote with GLib's desktop-entry reader.
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "../install/install_fixture.h"
#include "setup/install.h"

namespace fs = std::filesystem;

namespace {

// The argument vector a launcher builds from an entry: the loader must accept
// the entry (it looks for the program first), then field codes are expanded
// ("%%" is '%') and the line is split by the shell-like rules.
std::vector<std::string> LoadedArgv(const fs::path& entry) {
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
  if (!info) {
    ADD_FAILURE() << "the desktop-entry reader refuses " << entry;
    return {};
  }
  gchar* exec = g_desktop_app_info_get_string(info, "Exec");
  std::string line = exec ? exec : "";
  g_free(exec);
  g_object_unref(info);
  std::string expanded;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '%') {
      EXPECT_TRUE(i + 1 < line.size() && line[i + 1] == '%') << "field code in " << line;
      ++i;
    }
    expanded += line[i];
  }
  gchar** argv = nullptr;
  std::vector<std::string> out;
  if (!g_shell_parse_argv(expanded.c_str(), nullptr, &argv, nullptr)) {
    ADD_FAILURE() << "Exec does not parse: " << line;
    return out;
  }
  for (gchar** a = argv; *a; ++a) out.emplace_back(*a);
  g_strfreev(argv);
  return out;
}

TEST(InstalledEntries, EveryEntryLoadsAndStartsTheProgramWithItsSwitch) {
  const char* folders[] = {
      "with space", "dollar$HOME$(id)", "back`tick`", "back\\slash", "ünïcødé 目录",
  };
  for (const char* name : folders) {
    SCOPED_TRACE(name);
    InstallFixture fx;
    gSetupInstallPath = fx.temp.path() / name;
    const InstallReport report = InstallProduct(true, true, false);
    ASSERT_EQ(report.FinishText(), "Installed successfully!");
    const fs::path install = fx.temp.path() / name / "skyrondo";
    const std::string program = (install / "skyrondo").string();
    const fs::path menu = fx.data / "applications" / "skyrondo";
    const std::pair<fs::path, const char*> entries[] = {
        {install / "skyrondo.desktop", "/s"},
        {menu / "skyrondo.desktop", "/s"},
        {menu / "settings.desktop", "/c"},
        {menu / "uninstall skyrondo.desktop", "/uninstall"},
        {fx.home / "Desktop" / "skyrondo.desktop", "/s"},
    };
    for (const auto& [entry, option] : entries) {
      EXPECT_EQ(LoadedArgv(entry), (std::vector<std::string>{program, option})) << entry;
    }
  }
}

// A launcher looks for the program before it turns "%%" back into '%', so an
// entry for such a folder would never start: the folder is refused up front.
TEST(InstalledEntries, PercentInTheFolderIsRefusedBeforeAnythingIsWritten) {
  for (const char* name : {"100%", "a%%b", "%f"}) {
    SCOPED_TRACE(name);
    InstallFixture fx;
    gSetupInstallPath = fx.temp.path() / name;
    const InstallReport report = InstallProduct(true, true, true);
    EXPECT_FALSE(report.Succeeded());
    EXPECT_NE(report.FinishText().find("'%'"), std::string::npos) << report.FinishText();
    EXPECT_FALSE(fs::exists(fx.temp.path() / name));
    EXPECT_FALSE(fs::exists(fx.home / "Desktop" / "skyrondo.desktop"));
    EXPECT_EQ(fx.ReadString(false, kSetupProductKey, "installdir"), "<missing>");
  }
}

}  // namespace
