// Shortcuts and special folders in freedesktop terms.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/sys/shell_links.h"
#include "platform/sys/special_folders.h"

namespace fs = std::filesystem;

namespace {

// Checks that desktop entries written by plat::CreateShellLink read back as exactly the program,
// argument and folders that went in, and that special folders follow the environment. Each test
// works below a fresh temporary folder that goes away with its TempHome. Written entries pass
// through ParseEntry, which undoes the layers of escaping with GLib, and through Validates, which
// asks desktop-file-validate. The folder test sets HOME and the XDG variables for the whole
// process, so its steps build on each other in order.
struct TempHome {
  fs::path path;
  TempHome() {
    std::string pattern = (fs::temp_directory_path() / "skylink-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs the writable buffer of a
    // non-const string.
    path = ::mkdtemp(pattern.data());
  }
  ~TempHome() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which matters in a destructor.
    fs::remove_all(path, ec);
  }
};

// How a desktop environment reads an entry: key-file unescaping, then field
// codes ("%%" is a literal '%'), then the shell-like quoting of Exec.
struct ParsedEntry {
  std::string type, name, comment, path, url;
  std::vector<std::string> argv;
};

ParsedEntry ParseEntry(const fs::path& file) {
  ParsedEntry out;
  GKeyFile* keys = g_key_file_new();
  GError* err = nullptr;
  EXPECT_TRUE(g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, &err)) << file;
  if (err) g_error_free(err);
  auto get = [&](const char* key) {
    // GLib undoes the key-file escapes and returns an allocated copy, or null for a missing key.
    // Null becomes "", so an absent key and an empty one look the same to the tests.
    gchar* v = g_key_file_get_string(keys, "Desktop Entry", key, nullptr);
    std::string s = v ? v : "";
    g_free(v);
    return s;
  };
  out.type = get("Type");
  out.name = get("Name");
  out.comment = get("Comment");
  out.path = get("Path");
  out.url = get("URL");
  std::string exec = get("Exec");
  // A Link entry has no Exec, and g_shell_parse_argv treats empty text as an error, so argv simply
  // stays empty then.
  if (!exec.empty()) {
    std::string expanded;
    for (size_t i = 0; i < exec.size(); ++i) {
      if (exec[i] == '%') {
        // A lone '%' would be replaced by the launcher, so it fails the test. Of a pair only the
        // second is kept: "a%%f" becomes "a%f".
        EXPECT_TRUE(i + 1 < exec.size() && exec[i + 1] == '%') << "field code in " << exec;
        ++i;
      }
      expanded += exec[i];
    }
    gchar** argv = nullptr;
    EXPECT_TRUE(g_shell_parse_argv(expanded.c_str(), nullptr, &argv, nullptr)) << exec;
    // argv is still null if parsing failed, hence the check of a before it is read.
    for (gchar** a = argv; a && *a; ++a) out.argv.push_back(*a);
    g_strfreev(argv);
  }
  g_key_file_free(keys);
  return out;
}

// The path goes into the shell between single quotes, so it must hold no apostrophe itself. The
// tests keep their link files directly in the temporary folder, away from the oddly named ones.
bool Validates(const fs::path& file) {
  const std::string command = "desktop-file-validate '" + file.string() + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

TEST(ShellLink, ProgramEntryStartsExactlyTheProgram) {
  TempHome home;
  // Folders a person may well choose, and some that try to change the command.
  const char* folders[] = {
      "plain",
      "with space",
      "quote\"and'apostrophe",
      "dollar$(touch pwned)`id`",
      "back\\slash",
      "percent%f%U%%",
      "semi;amp&pipe|star*q?hash#(x)",
      "tilde~<lt>gt=eq",
      "ünïcødé",
  };
  for (const char* folder : folders) {
    SCOPED_TRACE(folder);
    const fs::path install = home.path / folder;
    fs::create_directories(install);
    const fs::path link = home.path / "skyrondo.desktop";
    std::string error;
    // The argument text starts with a space, yet the program must receive a clean "/s".
    ASSERT_TRUE(plat::CreateShellLink({install / "skyrondo", " /s", install, "start skyrondo"},
                                      link, &error))
        << error;
    const ParsedEntry e = ParseEntry(link);
    EXPECT_EQ(e.type, "Application");
    EXPECT_EQ(e.name, "skyrondo");
    EXPECT_EQ(e.comment, "start skyrondo");
    EXPECT_EQ(e.path, install.string());
    // Comparing the whole vector catches a split as well as a changed character: "with space" left
    // unquoted would give three arguments instead of two. g_shell_parse_argv only splits and
    // unquotes, so "$(touch pwned)" must come back as literal text.
    EXPECT_EQ(e.argv, (std::vector<std::string>{(install / "skyrondo").string(), "/s"}));
    EXPECT_TRUE(Validates(link));
    EXPECT_TRUE((fs::status(link).permissions() & fs::perms::owner_exec) != fs::perms::none);
  }
}

TEST(ShellLink, DocumentBecomesALinkEntry) {
  TempHome home;
  // The space in the folder name makes the URL need escaping, as in "my%20folder".
  const fs::path doc = home.path / "my folder" / "readme.htm";
  fs::create_directories(doc.parent_path());
  std::ofstream(doc) << "<html></html>";
  const fs::path link = home.path / "Read Me.desktop";
  ASSERT_TRUE(plat::CreateShellLink({doc, "", "", "Read Me"}, link));
  const ParsedEntry e = ParseEntry(link);
  EXPECT_EQ(e.type, "Link");
  EXPECT_EQ(e.name, "Read Me");
  // Decoding the URL instead of comparing its text leaves open which characters get escaped. A
  // null result means it was no valid local file URI.
  gchar* back = g_filename_from_uri(e.url.c_str(), nullptr, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::string(back), doc.string());
  g_free(back);
  EXPECT_TRUE(Validates(link));
}

// Three refusals: a line break in the program path, a relative program path, and a link whose
// folder does not exist. All must return false and leave no file at the link path.
TEST(ShellLink, RefusesWhatAnEntryCannotCarry) {
  TempHome home;
  const fs::path link = home.path / "x.desktop";
  std::string error;
  EXPECT_FALSE(plat::CreateShellLink({home.path / "new\nline" / "skyrondo", " /s", home.path, "d"},
                                     link, &error));
  EXPECT_FALSE(plat::CreateShellLink({"relative/skyrondo", " /s", home.path, "d"}, link, &error));
  EXPECT_FALSE(plat::CreateShellLink({home.path / "p", " /s", home.path, "d"},
                                     home.path / "missing-folder" / "x.desktop", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(link));
}

TEST(SpecialFolders, FollowTheXdgVariables) {
  TempHome home;
  const fs::path data = home.path / "data", config = home.path / "config";
  ::setenv("HOME", home.path.c_str(), 1);
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  EXPECT_EQ(plat::GetSpecialFolder(plat::SpecialFolder::kPrograms), data / "applications");
  EXPECT_EQ(plat::GetSpecialFolder(plat::SpecialFolder::kWindows), data / "skyrondo" / "windows");
  EXPECT_EQ(plat::GetSpecialFolder(plat::SpecialFolder::kProgramFiles), data);
  EXPECT_EQ(plat::GetSpecialFolder(plat::SpecialFolder::kDesktop), home.path / "Desktop");

  // Until here there was no user-dirs.dirs, which is why the desktop fell back to "Desktop" under
  // HOME.
  fs::create_directories(config);
  std::ofstream(config / "user-dirs.dirs") << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
  EXPECT_EQ(plat::GetSpecialFolder(plat::SpecialFolder::kDesktop), home.path / "Schreibtisch");
  // The temporary stream closes at the end of the statement, so the new text is on disk before the
  // next query. The answer must change with it, so a result kept from the earlier query would fail
  // here.
  std::ofstream(config / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"/srv/desk\"\n";
  EXPECT_EQ(plat::GetSpecialFolder(plat::SpecialFolder::kDesktop), fs::path("/srv/desk"));
  // The home folder itself turns the desktop folder off: there is none.
  for (const std::string& off : {std::string("$HOME/"), std::string("$HOME"), home.path.string(),
                                 home.path.string() + "/"}) {
    std::ofstream(config / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"" << off << "\"\n";
    EXPECT_EQ(plat::GetSpecialFolder(plat::SpecialFolder::kDesktop), fs::path()) << off;
  }

  // Relative XDG values are ignored.
  ::setenv("XDG_DATA_HOME", "relative", 1);
  EXPECT_EQ(plat::GetSpecialFolder(plat::SpecialFolder::kPrograms),
            home.path / ".local/share/applications");
}

}  // namespace
