/*
 * Checks the path layer against a real temporary folder tree: names given with backslashes, drive
 * prefixes and any letter case must reach the files as they are spelled on disk. Path resolution
 * is tested first, then the current folder, the file helpers, listings and whole-file reads and
 * writes that build on it. The layer's current folder is state shared by the whole process, so the
 * fixture saves it, moves it to the tree's root for each test and puts it back afterwards.
 * Relative paths in the tests depend on that starting point.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/sys/paths.h"
#include "sys_test_files.h"

namespace fs = std::filesystem;

namespace {

// A private folder tree with mixed-case names; the current folder starts at its root.
class PathsTest : public ::testing::Test {
 protected:
  // The tree is built before the current folder moves into it, because a missing folder would be
  // refused. The two names in Twins differ only by case, so the fixture needs a case-sensitive
  // file system; elsewhere the second write would land in the first file.
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    root_ = temp_.path();
    fs::create_directories(root_ / "Data" / "Tem");
    fs::create_directories(root_ / "Data" / "aircraft");
    fs::create_directories(root_ / "Twins");
    Touch("Data/Tem/Default2.tem", "terrain");
    Touch("Data/aircraft/F16.cu", "f16");
    Touch("Data/aircraft/Su27.CU", "su27!");
    Touch("Data/readme.txt", "");
    Touch("Twins/Foo", "upper");
    Touch("Twins/foo", "lower");
    saved_ = plat::GetCurrentFolder();
    ASSERT_TRUE(plat::SetCurrentFolder(root_.string()));
  }
  // Runs before temp_ is destroyed, so the layer is no longer standing in the temporary tree by
  // then.
  void TearDown() override { plat::SetCurrentFolder(saved_); }
  // Goes straight to the file system with the exact name, so that the setup does not depend on the
  // resolver being tested.
  void Touch(const std::string& rel, const std::string& content) { systest::WriteFile(root_ / rel, content); }
  static std::string Read(const fs::path& p) { return systest::ReadFile(p); }
  static std::string Upper(std::string s) {
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  static std::string Backslashed(std::string s) {
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
  }
  static std::vector<std::string> Names(const std::vector<plat::FolderEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
  }

  systest::TempFolder temp_{"sky-paths"};
  fs::path root_;
  std::string saved_;
};

TEST_F(PathsTest, ResolvesMixedCaseAndSeparators) {
  // Both fields are std::string because the expected paths are built at run time and one input
  // holds a NUL. That input passes its length, 13, since a plain literal would already be cut at
  // the NUL.
  struct Case { std::string in; std::string expected; };
  const std::string r = root_.string();
  // Dots are worked out on the names: "data\MISSING\..\tem" resolves although MISSING does not
  // exist. For "twins\FOO" neither file matches exactly, and 'F' sorts before 'f' in byte order,
  // so Foo is taken.
  const Case cases[] = {
      {"data\\tem\\default2.TEM", r + "/Data/Tem/Default2.tem"},
      {"DATA/Aircraft/su27.cu", r + "/Data/aircraft/Su27.CU"},
      {"data\\/\\\\tem//", r + "/Data/Tem"},                       // doubled and trailing separators
      {"data\\.\\tem\\..\\README.TXT", r + "/Data/readme.txt"},
      {"data\\missing\\New File.txt", r + "/Data/missing/New File.txt"},  // missing parts kept as given
      {"data\\MISSING\\..\\tem", r + "/Data/Tem"},
      {"twins\\FOO", r + "/Twins/Foo"},                            // no exact name: first in byte order
      {"twins\\foo", r + "/Twins/foo"},                            // an exact name wins
      {"c:data", r + "/Data"},                                     // drive prefix ignored
      {"", r},
      {"C:" + Backslashed(Upper(r)) + "\\DATA", r + "/Data"},     // absolute, every part by case
      {r + "/../" + root_.filename().string() + "/Data", r + "/Data"},
      {"\\..\\..", "/"},                                           // never above the root
      {std::string("data\0\\..\\..\\x", 13), r + "/Data"},            // a NUL ends the path
  };
  for (const Case& c : cases) EXPECT_EQ(plat::ResolvePath(c.in).string(), c.expected) << c.in;
}

TEST_F(PathsTest, CurrentFolderIsTheLayersOwn) {
  const std::string processFolder = fs::current_path().string();
  // The path is given in capitals but is reported back in the spelling on disk.
  ASSERT_TRUE(plat::SetCurrentFolder("DATA\\AIRCRAFT"));
  EXPECT_EQ(plat::GetCurrentFolder(), (root_ / "Data" / "aircraft").string());
  EXPECT_EQ(fs::current_path().string(), processFolder);  // the process's folder is untouched
  EXPECT_TRUE(plat::FileExists("f16.CU"));
  ASSERT_TRUE(plat::SetCurrentFolder("..\\"));
  EXPECT_EQ(plat::GetCurrentFolder(), (root_ / "Data").string());

  // Missing folders and files are refused and change nothing.
  EXPECT_FALSE(plat::SetCurrentFolder("nowhere"));
  // This name does exist in Data, so the refusal comes from its being a file.
  EXPECT_FALSE(plat::SetCurrentFolder("readme.txt"));
  EXPECT_EQ(plat::GetCurrentFolder(), (root_ / "Data").string());
}

TEST_F(PathsTest, FileHelpersGoThroughTheResolver) {
  FILE* f = plat::OpenFile("DATA\\TEM\\DEFAULT2.TEM", "rb");
  ASSERT_NE(f, nullptr);
  char buffer[16] = {};
  // The buffer is zeroed and larger than the file, so the 7 bytes read are followed by a NUL and
  // can be compared as a string.
  EXPECT_EQ(fread(buffer, 1, sizeof buffer, f), 7u);
  EXPECT_STREQ(buffer, "terrain");
  fclose(f);
  // On Linux fopen can open a folder for reading, so the layer has to turn it down itself.
  EXPECT_EQ(plat::OpenFile("data", "rb"), nullptr);  // a folder is no file
  EXPECT_EQ(plat::OpenFile("data\\none.txt", "rb"), nullptr);

  // Writing to an existing name in another case writes the existing file.
  f = plat::OpenFile("data\\README.TXT", "wb");
  ASSERT_NE(f, nullptr);
  fputs("new", f);
  fclose(f);
  EXPECT_EQ(Read(root_ / "Data" / "readme.txt"), "new");
  EXPECT_FALSE(fs::exists(root_ / "Data" / "README.TXT"));

  EXPECT_TRUE(plat::FileExists("data/readme.TXT"));
  EXPECT_FALSE(plat::FileExists("data"));
  EXPECT_TRUE(plat::FolderExists("DATA"));
  EXPECT_FALSE(plat::FolderExists("data\\readme.txt"));

  EXPECT_TRUE(plat::CreateFolder("data\\Music"));
  // An existing folder counts as success, whereas an existing file of that name, tried below, does
  // not.
  EXPECT_TRUE(plat::CreateFolder("DATA\\MUSIC"));  // already there
  EXPECT_TRUE(fs::is_directory(root_ / "Data" / "Music"));
  EXPECT_FALSE(plat::CreateFolder("data\\a\\b"));  // one level only
  EXPECT_FALSE(plat::CreateFolder("data\\readme.txt"));

  // Each removal checks the kind of its target. The refused calls come first, while their targets
  // still exist, and the repeated RemoveFile shows that a missing file is a failure.
  EXPECT_FALSE(plat::RemoveFile("data\\music"));    // not a file
  EXPECT_FALSE(plat::RemoveFolder("data\\tem"));    // not empty
  EXPECT_TRUE(plat::RemoveFolder("data\\MUSIC"));
  EXPECT_TRUE(plat::RemoveFile("data\\README.txt"));
  EXPECT_FALSE(plat::RemoveFile("data\\README.txt"));
  EXPECT_FALSE(fs::exists(root_ / "Data" / "readme.txt"));
}

TEST_F(PathsTest, WildcardTable) {
  struct Case { const char* pattern; const char* name; bool match; };
  // Patterns must cover the whole name, ignoring case, and '?' needs exactly one character. A
  // final ".*" also matches a name with no dot, so "name.*" takes "name" but not "names". The long
  // row of a's would take a matcher that retries every star an enormous number of steps.
  const Case cases[] = {
      {"*.cu", "F16.cu", true},       {"*.CU", "su27.cu", true},   {"*.cu", "F16.cub", false},
      {"*.cu", "cu", false},          {"*", "", true},             {"*.*", "README", true},
      {"*.*", "a.b.c", true},         {"name.*", "name", true},    {"name.*", "names", false},
      {"f??.cu", "F16.cu", true},     {"f??.cu", "F1.cu", false},  {"?", "", false},
      {"a*b*c", "aXXbYYc", true},     {"a*b*c", "aXXbYYcd", false},
      {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},  // no blow-up
      {"default2.tem", "Default2.TEM", true}, {"", "x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

// Order is by upper-cased name: '_' (0x5F) follows 'Z' (0x5A) but would come before 'a' (0x61) if
// folded to lower. "A.MP3" precedes "a2.mp3" because '.' is below '2'.
TEST_F(PathsTest, ListingsAreSortedFilteredAndSized) {
  for (const char* name : {"b.mp3", "A.MP3", "c.Mp3", "a2.mp3", "_x.mp3", "notes.txt"})
    Touch(std::string("Data/") + name, "12345");
  // A folder whose name fits the pattern, to show that listings filter folders by name too instead
  // of dropping them.
  fs::create_directories(root_ / "Data" / "folder.mp3");

  // Case folded to upper, as the classic file systems order names: '_' after letters.
  EXPECT_EQ(Names(plat::FindFiles("DATA\\*.mp3")),
            (std::vector<std::string>{"A.MP3", "a2.mp3", "b.mp3", "c.Mp3", "folder.mp3", "_x.mp3"}));
  // "*.*" also brings in the dotless names aircraft and Tem, while "." and ".." are not listed.
  const auto all = plat::FindFiles("data/*.*");
  EXPECT_EQ(Names(all), (std::vector<std::string>{"A.MP3", "a2.mp3", "aircraft", "b.mp3", "c.Mp3",
                                                  "folder.mp3", "notes.txt", "readme.txt", "Tem",
                                                  "_x.mp3"}));
  for (const auto& e : all) {
    EXPECT_EQ(e.isFolder, e.name == "aircraft" || e.name == "Tem" || e.name == "folder.mp3") << e.name;
    // Folders report size 0, as does the empty readme.txt; the other files hold the five bytes
    // "12345".
    EXPECT_EQ(e.size, e.isFolder || e.name == "readme.txt" ? 0u : 5u) << e.name;
  }

  ASSERT_TRUE(plat::SetCurrentFolder("data\\aircraft"));
  EXPECT_EQ(Names(plat::FindFiles("*.cu")), (std::vector<std::string>{"F16.cu", "Su27.CU"}));
  EXPECT_EQ(Names(plat::FindFiles("C:*.cu")), (std::vector<std::string>{"F16.cu", "Su27.CU"}));
  // A pattern without wildcards works as a lookup, and the entry carries only the name on disk,
  // without the folder part.
  EXPECT_EQ(Names(plat::FindFiles("..\\TEM\\default2.tem")), (std::vector<std::string>{"Default2.tem"}));
  // A missing folder, an empty pattern and a pattern that fits nothing all give an empty list.
  EXPECT_TRUE(plat::FindFiles("..\\nowhere\\*").empty());
  EXPECT_TRUE(plat::FindFiles("..\\tem\\").empty());
  EXPECT_TRUE(plat::FindFiles("*.tem").empty());
}

TEST_F(PathsTest, ReadWholeFileHonoursTheLimit) {
  // Filled beforehand so that a failed read which cleared or resized the vector would show.
  std::vector<uint8_t> out = {9, 9};
  EXPECT_FALSE(plat::ReadWholeFile("data\\aircraft\\su27.cu", out, 4));  // 5 bytes
  EXPECT_EQ(out, (std::vector<uint8_t>{9, 9}));                        // untouched on failure
  EXPECT_FALSE(plat::ReadWholeFile("data\\none", out, 100));
  EXPECT_FALSE(plat::ReadWholeFile("data", out, 100));
  // The limit is inclusive: 5 bytes pass a limit of 5 and fail a limit of 4. In the same way an
  // empty file passes a limit of 0.
  ASSERT_TRUE(plat::ReadWholeFile("data\\aircraft\\su27.cu", out, 5));
  EXPECT_EQ(std::string(out.begin(), out.end()), "su27!");
  ASSERT_TRUE(plat::ReadWholeFile("DATA\\README.TXT", out, 0));
  EXPECT_TRUE(out.empty());
}

TEST_F(PathsTest, AtomicWriteReplacesWholeOrNothing) {
  const std::string text = "fresh contents";
  ASSERT_TRUE(plat::WriteFileAtomically("data\\TEM\\DEFAULT2.TEM", text.data(), text.size()));
  EXPECT_EQ(Read(root_ / "Data" / "Tem" / "Default2.tem"), text);
  ASSERT_TRUE(plat::WriteFileAtomically("data\\tem\\new.tem", "", 0));
  EXPECT_TRUE(fs::exists(root_ / "Data" / "Tem" / "new.tem"));

  // The target keeps its permissions.
  fs::permissions(root_ / "Data" / "Tem" / "Default2.tem", fs::perms::owner_read | fs::perms::owner_write);
  // Replacing a file by renaming a temporary one over it would bring in the temporary's
  // permissions, so the old ones have to be carried over.
  ASSERT_TRUE(plat::WriteFileAtomically("data\\tem\\default2.tem", "x", 1));
  EXPECT_EQ(fs::status(root_ / "Data" / "Tem" / "Default2.tem").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // A linked file keeps its link; the file behind it gets the contents.
  fs::create_symlink(root_ / "Data" / "Tem" / "new.tem", root_ / "Data" / "Tem" / "link.tem");
  // A rename onto the link's own path would replace the link with a plain file, so the write has
  // to follow it to new.tem first.
  ASSERT_TRUE(plat::WriteFileAtomically("data\\tem\\LINK.tem", "via link", 8));
  EXPECT_TRUE(fs::is_symlink(root_ / "Data" / "Tem" / "link.tem"));
  EXPECT_EQ(Read(root_ / "Data" / "Tem" / "new.tem"), "via link");
  fs::remove(root_ / "Data" / "Tem" / "link.tem");

  // A folder that cannot take the temporary file: the old file stays.
  EXPECT_FALSE(plat::WriteFileAtomically("data\\nowhere\\x.tem", "x", 1));
  // A folder in the way of the rename: refused, and no temporary is left behind.
  fs::create_directories(root_ / "Data" / "Tem" / "blocked" / "inner");
  // A file cannot be renamed over a folder, so this write fails at its last step, when a temporary
  // file may already exist.
  EXPECT_FALSE(plat::WriteFileAtomically("data\\tem\\blocked", "x", 1));
  // The pattern takes every name, so a leftover temporary file would appear as an extra entry.
  // This is also why link.tem was removed above.
  EXPECT_EQ(Names(plat::FindFiles("data\\tem\\*")),
            (std::vector<std::string>{"blocked", "Default2.tem", "new.tem"}));
}

TEST_F(PathsTest, ModulePathIsThisProgram) {
  const std::string path = plat::ModulePath();
  // Tied to the name of the test executable; renaming the build target means changing this string.
  EXPECT_EQ(fs::path(path).filename(), "platform_sys_paths");
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(plat::ModuleFolder(), fs::path(path).parent_path().string());
}

// Threads change and read the current folder while others resolve paths.
TEST_F(PathsTest, CurrentFolderIsSafeAcrossThreads) {
  std::atomic<bool> wrong{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Threads 0 and 2 switch between two folders while 1 and 3 read. t is captured by value
    // because the loop goes on changing it.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        if (t % 2 == 0) {
          plat::SetCurrentFolder(i % 2 ? root_.string() + "/Data" : root_.string());
        } else {
          const std::string folder = plat::GetCurrentFolder();
          // Only these two values are ever set here, so anything else would be a half-written
          // string.
          if (folder != root_.string() && folder != root_.string() + "/Data") wrong = true;
          // The path is absolute, so the answer must be the same whichever folder is current at
          // that moment.
          if (!plat::FileExists(root_.string() + "\\data\\README.txt")) wrong = true;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  // Checked after the joins, when no thread can still set the flag.
  EXPECT_FALSE(wrong);
}

}  // namespace
