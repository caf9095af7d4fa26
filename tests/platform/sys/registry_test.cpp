/*
 * Exercises the registry store through its public calls and compares what they report with the
 * file on disk. The store is process-wide state located through XDG_CONFIG_HOME, so that variable
 * must point at the temporary folder before the reload that makes the store read from there. Tests
 * write through handles or the one-call helpers, then reload, so that later reads are answered
 * from the file and not from memory. Others plant or replace the file themselves to see how the
 * store handles damage, failed writes and changes from outside.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/sys/registry.h"
#include "sys_test_files.h"

namespace fs = std::filesystem;
using namespace plat;

namespace {

// Each test gets a config folder of its own and a store read afresh from it.
class RegistryTest : public ::testing::Test {
 protected:
  // The order matters: a failed assertion on the folder leaves before the variable is set, and
  // gtest then skips the test body. Reloading before the variable is set would leave the store
  // tied to the previous folder.
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    config_ = temp_.path();
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    ReloadRegistryForTesting();
  }
  // Runs while temp_ still exists, since fixture members are destroyed after TearDown; the next
  // test then does not inherit this one's state.
  void TearDown() override { ReloadRegistryForTesting(); }
  fs::path StoreFile() const { return config_ / "skyrondo" / "registry"; }
  static std::string ReadFile(const fs::path& p) { return systest::ReadFile(p); }
  static void WriteFile(const fs::path& p, const std::string& text) { systest::WriteFile(p, text); }
  static std::vector<std::string> SubKeys(RegistryKey key) {
    std::vector<std::string> names;
    std::string name;
    // Stops at the first result other than kRegOk, so an error also ends the list quietly. A test
    // that expects an empty list therefore can't tell an empty key from a failed call.
    for (uint32_t i = 0; EnumRegistryKey(key, i, &name) == kRegOk; ++i) names.push_back(name);
    return names;
  }
  static std::vector<std::string> ValueNames(RegistryKey key) {
    std::vector<std::string> names;
    std::string name;
    // The null type pointer says the caller doesn't want the type.
    for (uint32_t i = 0; EnumRegistryValue(key, i, &name, nullptr) == kRegOk; ++i) names.push_back(name);
    return names;
  }

  systest::TempFolder temp_{"sky-reg"};
  fs::path config_;
};

TEST_F(RegistryTest, ValuesSurviveTheStoreFileWithTheirTypes) {
  RegistryKey key;
  bool created = false;
  ASSERT_EQ(CreateRegistryKey(kRegistryCurrentUser, "Software\\Quillmar\\skyrondo", &key, &created), kRegOk);
  EXPECT_TRUE(created);
  // As an array, its sizeof is 18: 17 characters and the NUL, which is stored as part of the
  // value.
  const char dir[] = "C:\\Games\\skyrondo";
  const uint8_t version[4] = {0x28, 0x02, 0x00, 0x00};
  // Bytes that would upset a line-based text file with % escapes: a NUL, the escape sign itself, a
  // blank, a non-ASCII byte and a line break. They survive only if writing and reading agree on
  // the escaping.
  const uint8_t odd[5] = {0, '%', ' ', 0xFF, '\n'};
  ASSERT_EQ(SetRegistryValue(key, "installdir", kRegString, dir, sizeof dir), kRegOk);
  ASSERT_EQ(SetRegistryValue(key, "version", kRegBinary, version, 4), kRegOk);
  ASSERT_EQ(SetRegistryValue(key, "odd name %", kRegBinary, odd, 5), kRegOk);
  // A null name addresses the key's default value, read back below under an empty name. The 8
  // bytes are seven letters and the NUL.
  ASSERT_EQ(SetRegistryValue(key, nullptr, kRegString, "default", 8), kRegOk);
  // Null data is accepted because the size is 0; with a size of 4 the same call is refused in
  // BadArgumentsAndMissingKeys.
  ASSERT_EQ(SetRegistryValue(key, "empty", kRegBinary, nullptr, 0), kRegOk);
  ASSERT_TRUE(WriteRegistryDword(kRegistryLocalMachine, "Software\\Other", "Count", 0x12345678));
  ASSERT_EQ(CloseRegistryKey(key), kRegOk);
  EXPECT_TRUE(fs::is_regular_file(StoreFile()));

  ReloadRegistryForTesting();  // everything below comes from the file
  ASSERT_EQ(OpenRegistryKey(kRegistryCurrentUser, "SOFTWARE\\quillmar\\SKYRONDO", &key), kRegOk);
  char buffer[64];
  // Goes in as the room in the buffer and comes out as the size of the value, so it has to be
  // reset before each further query, or the next one would see only the previous value's size as
  // room.
  uint32_t type = 0, size = sizeof buffer;
  ASSERT_EQ(QueryRegistryValue(key, "INSTALLDIR", &type, buffer, &size), kRegOk);
  EXPECT_EQ(type, kRegString);
  EXPECT_EQ(size, sizeof dir);
  EXPECT_STREQ(buffer, dir);
  size = sizeof buffer;
  ASSERT_EQ(QueryRegistryValue(key, "Version", &type, buffer, &size), kRegOk);
  EXPECT_EQ(type, kRegBinary);
  // Compared with an explicit length, since the data holds zero bytes that would end a C string
  // early.
  EXPECT_EQ(std::string(buffer, size), std::string(reinterpret_cast<const char*>(version), 4));
  size = sizeof buffer;
  ASSERT_EQ(QueryRegistryValue(key, "ODD NAME %", &type, buffer, &size), kRegOk);
  EXPECT_EQ(std::string(buffer, size), std::string(reinterpret_cast<const char*>(odd), 5));
  size = sizeof buffer;
  ASSERT_EQ(QueryRegistryValue(key, "", &type, buffer, &size), kRegOk);  // the default value
  EXPECT_STREQ(buffer, "default");
  size = sizeof buffer;
  ASSERT_EQ(QueryRegistryValue(key, "empty", &type, buffer, &size), kRegOk);
  EXPECT_EQ(size, 0u);
  // Listed in name order and not in the order of the calls above; the default value has an empty
  // name and so comes first.
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"", "empty", "installdir", "odd name %", "version"}));
  CloseRegistryKey(key);

  uint32_t count = 0;
  EXPECT_TRUE(ReadRegistryDword(kRegistryLocalMachine, "software\\other", "count", &count));
  EXPECT_EQ(count, 0x12345678u);
  EXPECT_FALSE(ReadRegistryDword(kRegistryCurrentUser, "software\\other", "count", &count));  // other root
  std::string text;
  EXPECT_TRUE(ReadRegistryString(kRegistryCurrentUser, "Software\\Quillmar\\skyrondo", "installdir", &text));
  EXPECT_EQ(text, dir);
  // The typed readers go by the stored type. This value is binary, so the string reader refuses
  // it, and so does the DWORD reader below although the data is 4 bytes long.
  EXPECT_FALSE(ReadRegistryString(kRegistryCurrentUser, "Software\\Quillmar\\skyrondo", "version", &text));
  EXPECT_FALSE(ReadRegistryDword(kRegistryCurrentUser, "Software\\Quillmar\\skyrondo", "version", &count));
}

TEST_F(RegistryTest, NamesIgnoreCaseKeepTheirSpellingAndEnumerateInOrder) {
  RegistryKey key;
  // Five paths make only four keys below Top: "ALPHA\child" lands in the existing "Alpha", whose
  // first spelling stays. "gamma\Deep" also creates the "gamma" in between.
  for (const char* name : {"beta", "Alpha", "gamma\\Deep", "ALPHA\\child", "_under"}) {
    ASSERT_EQ(CreateRegistryKey(kRegistryCurrentUser, (std::string("Top\\") + name).c_str(), &key), kRegOk);
    CloseRegistryKey(key);
  }
  // Starts as true, so the false below can only come from the call. The trailing backslash in the
  // path is accepted, unlike a leading or doubled one.
  bool created = true;
  ASSERT_EQ(CreateRegistryKey(kRegistryCurrentUser, "top\\BETA\\", &key, &created), kRegOk);
  EXPECT_FALSE(created);  // existed already
  CloseRegistryKey(key);

  ASSERT_EQ(OpenRegistryKey(kRegistryCurrentUser, "TOP", &key), kRegOk);
  // "_under" comes last because names compare as if in upper case: '_' is 0x5F, after 'Z' at 0x5A.
  // Comparing in lower case would put it first, as 'a' is 0x61.
  EXPECT_EQ(SubKeys(key), (std::vector<std::string>{"Alpha", "beta", "gamma", "_under"}));
  std::string name;
  EXPECT_EQ(EnumRegistryKey(key, 4, &name), kRegNoMoreItems);
  for (const char* v : {"b", "A", "c"}) ASSERT_TRUE(WriteRegistryDword(kRegistryCurrentUser, "top", v, 1));
  ASSERT_TRUE(WriteRegistryDword(kRegistryCurrentUser, "top", "a", 2));  // same value as "A"
  // Writing "a" replaced the data of "A" but kept the older spelling, so there are three values
  // and index 3 below is the first one past the end.
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"A", "b", "c"}));
  uint32_t type = 0;
  EXPECT_EQ(EnumRegistryValue(key, 0, &name, &type), kRegOk);
  EXPECT_EQ(type, kRegDword);
  EXPECT_EQ(EnumRegistryValue(key, 3, &name, &type), kRegNoMoreItems);
  uint32_t v = 0;
  EXPECT_TRUE(ReadRegistryDword(kRegistryCurrentUser, "top", "A", &v));
  EXPECT_EQ(v, 2u);
  CloseRegistryKey(key);
}

TEST_F(RegistryTest, SizeQueriesAndShortBuffers) {
  ASSERT_TRUE(WriteRegistryString(kRegistryCurrentUser, "K", "text", "hello"));
  RegistryKey key;
  ASSERT_EQ(OpenRegistryKey(kRegistryCurrentUser, "k", &key), kRegOk);
  uint32_t type = 0, size = 0;
  // A null buffer turns the query into a question about type and size, and it succeeds even though
  // the size passed in is 0.
  EXPECT_EQ(QueryRegistryValue(key, "text", &type, nullptr, &size), kRegOk);
  EXPECT_EQ(size, 6u);  // with its NUL
  EXPECT_EQ(type, kRegString);

  // Seven letters and a NUL fill the buffer, so any byte copied by the refused query would show.
  // The room of 5 is one short of the 6 needed.
  char buffer[8] = "xxxxxxx";
  size = 5;
  EXPECT_EQ(QueryRegistryValue(key, "text", &type, buffer, &size), kRegMoreData);
  EXPECT_EQ(size, 6u);
  EXPECT_STREQ(buffer, "xxxxxxx");  // nothing copied
  size = 0;
  EXPECT_EQ(QueryRegistryValue(key, "text", nullptr, buffer, &size), kRegMoreData);
  EXPECT_EQ(size, 6u);
  // Relies on the size left by the refused call above: it is now 6, exactly enough. This is the
  // usual ask, then fetch sequence.
  EXPECT_EQ(QueryRegistryValue(key, "text", nullptr, buffer, &size), kRegOk);
  EXPECT_STREQ(buffer, "hello");

  EXPECT_EQ(QueryRegistryValue(key, "text", nullptr, buffer, nullptr), kRegBadParameter);
  EXPECT_EQ(QueryRegistryValue(key, "none", &type, nullptr, &size), kRegNotFound);
  // A text set without its NUL is stored with one, so readers get a terminated string.
  ASSERT_EQ(SetRegistryValue(key, "bare", kRegString, "abc", 3), kRegOk);
  // The earlier calls left 6 here; the full buffer size is given again. The 3 bytes set come back
  // as 4.
  size = sizeof buffer;
  EXPECT_EQ(QueryRegistryValue(key, "bare", &type, buffer, &size), kRegOk);
  EXPECT_EQ(size, 4u);
  EXPECT_STREQ(buffer, "abc");
  CloseRegistryKey(key);
}

TEST_F(RegistryTest, BadArgumentsAndMissingKeys) {
  // A junk non-null start value, so the null check after the first failed open shows that the call
  // clears the handle.
  RegistryKey key = reinterpret_cast<RegistryKey>(1);
  const std::string longName(256, 'n');
  // Pins the limit per name from both sides: 256 characters are a bad parameter, while 255 pass
  // the check and fail only because no such key exists.
  const std::string longestName = std::string(255, 'n') + "\\x";  // 255 is still allowed
  struct Case { const char* subKey; RegistryResult open; };
  // An empty name inside or at the start of a path is malformed, which is reported differently
  // from a well-formed path that leads nowhere.
  const Case cases[] = {
      {"Missing", kRegNotFound}, {"a\\\\b", kRegBadParameter}, {"\\a", kRegBadParameter},
      {longName.c_str(), kRegBadParameter}, {longestName.c_str(), kRegNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenRegistryKey(kRegistryCurrentUser, c.subKey, &key), c.open) << c.subKey;
    EXPECT_EQ(key, nullptr);
  }
  EXPECT_EQ(OpenRegistryKey(kRegistryCurrentUser, "x", nullptr), kRegBadParameter);
  EXPECT_EQ(OpenRegistryKey(nullptr, "x", &key), kRegBadParameter);
  EXPECT_EQ(DeleteRegistryKey(kRegistryCurrentUser, ""), kRegBadParameter);  // never a root
  EXPECT_EQ(DeleteRegistryKey(kRegistryCurrentUser, "Missing"), kRegNotFound);
  EXPECT_EQ(DeleteRegistryValue(kRegistryCurrentUser, "missing"), kRegNotFound);
  EXPECT_EQ(SetRegistryValue(kRegistryCurrentUser, "v", kRegBinary, nullptr, 4), kRegBadParameter);

  // A null or empty sub-key opens the key itself; closing twice is refused, not a crash.
  ASSERT_EQ(OpenRegistryKey(kRegistryCurrentUser, nullptr, &key), kRegOk);
  EXPECT_EQ(CloseRegistryKey(key), kRegOk);
  // The handle value is stale here, so the store has to recognise it as closed without relying on
  // what it once pointed to.
  EXPECT_EQ(CloseRegistryKey(key), kRegBadParameter);
  // Roots are constants that no call opened; closing one succeeds and does nothing that a caller
  // must undo.
  EXPECT_EQ(CloseRegistryKey(kRegistryCurrentUser), kRegOk);
  EXPECT_FALSE(fs::exists(StoreFile()));  // nothing changed, nothing written
}

TEST_F(RegistryTest, DeletingKeysIsRecursiveAndStaleHandlesFailCleanly) {
  ASSERT_TRUE(WriteRegistryString(kRegistryCurrentUser, "Software\\Quillmar\\skyrondo", "installdir", "x"));
  ASSERT_TRUE(WriteRegistryDword(kRegistryCurrentUser, "Software\\Quillmar\\skyrondo\\Mp3player", "UI", 1));
  RegistryKey player, maker;
  ASSERT_EQ(OpenRegistryKey(kRegistryCurrentUser, "software\\quillmar\\skyrondo\\mp3player", &player), kRegOk);
  ASSERT_EQ(OpenRegistryKey(kRegistryCurrentUser, "software\\quillmar", &maker), kRegOk);

  // Removes the key together with Mp3player below it, while player is still open on that inner
  // key.
  ASSERT_EQ(DeleteRegistryKey(maker, "SKYRONDO"), kRegOk);
  EXPECT_EQ(SubKeys(maker), std::vector<std::string>{});
  uint32_t size = 0;
  // A handle to a deleted key answers kRegKeyDeleted for reading, writing, creating and
  // enumerating. That differs from kRegNotFound, which means that the handle is good but the name
  // isn't there.
  EXPECT_EQ(QueryRegistryValue(player, "UI", nullptr, nullptr, &size), kRegKeyDeleted);
  EXPECT_EQ(SetRegistryValue(player, "UI", kRegDword, "\1\0\0\0", 4), kRegKeyDeleted);
  RegistryKey child;
  EXPECT_EQ(CreateRegistryKey(player, "below", &child), kRegKeyDeleted);
  std::string name;
  EXPECT_EQ(EnumRegistryValue(player, 0, &name, nullptr), kRegKeyDeleted);
  // The handle still has to be closed, and closing is the one call here that succeeds on it.
  EXPECT_EQ(CloseRegistryKey(player), kRegOk);
  EXPECT_EQ(DeleteRegistryKey(maker, "skyrondo"), kRegNotFound);

  // Writes by path while maker is open on the same key; the delete below finds the value through
  // that handle, so both routes share one state.
  ASSERT_TRUE(WriteRegistryDword(kRegistryCurrentUser, "Software\\Quillmar", "keep", 7));
  EXPECT_EQ(DeleteRegistryValue(maker, "KEEP"), kRegOk);
  EXPECT_EQ(DeleteRegistryValue(maker, "keep"), kRegNotFound);
  CloseRegistryKey(maker);

  ReloadRegistryForTesting();
  RegistryKey gone;
  EXPECT_EQ(OpenRegistryKey(kRegistryCurrentUser, "Software\\Quillmar\\skyrondo", &gone), kRegNotFound);
  // The key has lost its values and sub-keys but still exists after the reload, so empty keys are
  // kept in the file too.
  EXPECT_EQ(OpenRegistryKey(kRegistryCurrentUser, "Software\\Quillmar", &maker), kRegOk);
  EXPECT_EQ(ValueNames(maker), std::vector<std::string>{});
  CloseRegistryKey(maker);
}

TEST_F(RegistryTest, DamagedStoreIsKeptAsideAndTheStoreStartsEmpty) {
  ASSERT_TRUE(WriteRegistryString(kRegistryCurrentUser, "Software\\Quillmar\\skyrondo", "installdir", "/games"));
  const std::string good = ReadFile(StoreFile());
  // Several cases cut the text at this mark. Without it, find would return npos and the cut text
  // would be the whole undamaged file.
  ASSERT_NE(good.find("END "), std::string::npos);

  // One K line with 513 names below the root. Its END counts match its content, so depth is all
  // that is wrong with it.
  std::string deep = "skyrondo-registry 1\nK HKCU";
  for (int i = 0; i < 513; ++i) deep += "\\k";
  deep += "\nEND 1 0\n";
  struct Case { const char* what; std::string text; };
  // The texts show the format: a header line, "K path" for a key, "V type :name :data" for a value
  // of the last key, %XX for escaped bytes, and "END keys values" as the final line. "counts too
  // small" holds one value but claims 0. "key twice" and "value twice" have correct counts, yet
  // their names differ only in case. 4294967296 is one more than 32 bits can hold. The garbage
  // text gives its length of 16, as a plain C string would end at its first NUL.
  const Case cases[] = {
      {"cut in half", good.substr(0, good.size() / 2)},
      {"cut before the end mark", good.substr(0, good.find("END "))},
      {"empty", ""},
      {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
      {"no header", good.substr(good.find('\n') + 1)},
      {"huge counts", "skyrondo-registry 1\nK HKCU\nEND 4294967295 18446744073709551615\n"},
      {"overflowing count", "skyrondo-registry 1\nEND 99999999999999999999999 0\n"},
      {"counts too small", "skyrondo-registry 1\nK HKCU\nV 4 :a :%01%00%00%00\nEND 1 0\n"},
      {"bad escape", "skyrondo-registry 1\nK HKCU\nV 1 :a :%G1\nEND 1 1\n"},
      {"cut escape", "skyrondo-registry 1\nK HKCU\nV 1 :a :%4\nEND 1 1\n"},
      {"value before key", "skyrondo-registry 1\nV 1 :a :b\nEND 0 1\n"},
      {"unknown root", "skyrondo-registry 1\nK HKXX\nEND 1 0\n"},
      {"key twice", "skyrondo-registry 1\nK HKCU\\a\nK HKCU\\A\nEND 2 0\n"},
      {"value twice", "skyrondo-registry 1\nK HKCU\nV 1 :a :b\nV 1 :A :c\nEND 1 2\n"},
      {"type too big", "skyrondo-registry 1\nK HKCU\nV 4294967296 :a :b\nEND 1 1\n"},
      {"name too long", "skyrondo-registry 1\nK HKCU\\" + std::string(256, 'n') + "\nEND 1 0\n"},
      {"nested too deep", deep},
      {"text after end", good + "K HKCU\n"},
      {"blank in data", "skyrondo-registry 1\nK HKCU\nV 1 :a :b c\nEND 1 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the file set aside by the previous case too, so that each case again ends up under
    // the plain ".damaged" name. WriteFile makes the folder anew.
    fs::remove_all(config_ / "skyrondo");
    WriteFile(StoreFile(), c.text);
    ReloadRegistryForTesting();
    ::testing::internal::CaptureStderr();
    std::string dir;
    // This first access loads the file. Capturing starts after the reload, so the message has to
    // come from here, and the value can't be found because the store is now empty.
    EXPECT_FALSE(ReadRegistryString(kRegistryCurrentUser, "Software\\Quillmar\\skyrondo", "installdir", &dir));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("damaged"), std::string::npos) << err;
    // One line per damaged file, so later calls don't repeat the complaint.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // The file was moved and not copied; the next write creates a new one in its place.
    EXPECT_FALSE(fs::exists(StoreFile()));
    EXPECT_EQ(ReadFile(StoreFile().string() + ".damaged"), c.text);  // what the user had, untouched
    EXPECT_TRUE(WriteRegistryDword(kRegistryCurrentUser, "fresh", "v", 1));  // the store works again
    EXPECT_EQ(ReadFile(StoreFile().string() + ".damaged"), c.text);
  }

  // A second damaged file does not replace the first one kept aside.
  WriteFile(StoreFile(), "junk\n");
  ReloadRegistryForTesting();
  ::testing::internal::CaptureStderr();
  uint32_t v;
  EXPECT_FALSE(ReadRegistryDword(kRegistryCurrentUser, "fresh", "v", &v));
  ::testing::internal::GetCapturedStderr();
  // The last pass of the loop left its ".damaged" file behind, so this one gets a numbered name,
  // and the older one still holds the text of the last case.
  EXPECT_EQ(ReadFile(StoreFile().string() + ".damaged-2"), "junk\n");
  EXPECT_EQ(ReadFile(StoreFile().string() + ".damaged"), cases[std::size(cases) - 1].text);
}

TEST_F(RegistryTest, AFailedWriteChangesNothing) {
  // A file where the store's folder should be: nothing can be written there.
  WriteFile(config_ / "skyrondo", "in the way");
  ReloadRegistryForTesting();
  RegistryKey key;
  // A change that can't be saved is not kept in memory either: the lookups below find neither the
  // key nor the value, so callers don't see data that would vanish at the next start.
  EXPECT_EQ(CreateRegistryKey(kRegistryCurrentUser, "Software", &key), kRegIoFailed);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(SetRegistryValue(kRegistryCurrentUser, "v", kRegDword, "\1\0\0\0", 4), kRegIoFailed);
  uint32_t size = 0;
  // kRegNotFound and not an I/O error: a store that can't exist at this path counts as empty for
  // reading.
  EXPECT_EQ(QueryRegistryValue(kRegistryCurrentUser, "v", nullptr, nullptr, &size), kRegNotFound);
  EXPECT_EQ(OpenRegistryKey(kRegistryCurrentUser, "Software", &key), kRegNotFound);
  EXPECT_FALSE(WriteRegistryString(kRegistryCurrentUser, "a", "b", "c"));
  EXPECT_EQ(ReadFile(config_ / "skyrondo"), "in the way");
}

TEST_F(RegistryTest, AnUnreadableStoreIsNeverOverwritten) {
  // A folder where the store file should be cannot be read; it must stay as it is.
  fs::create_directories(StoreFile() / "inside");
  ReloadRegistryForTesting();
  ::testing::internal::CaptureStderr();
  // The write is refused because the old content is unknown, and saving would replace it. Unlike a
  // damaged file, this one isn't moved aside either.
  EXPECT_FALSE(WriteRegistryDword(kRegistryCurrentUser, "k", "v", 1));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cannot read"), std::string::npos) << err;
  EXPECT_TRUE(fs::is_directory(StoreFile() / "inside"));
}

TEST_F(RegistryTest, ChangesByAnotherProgramAreSeen) {
  ASSERT_TRUE(WriteRegistryDword(kRegistryCurrentUser, "k", "v", 1));
  // The file as it stands with v = 1 and no "other"; the two writes below take it further, so
  // putting it back is a visible step backwards.
  const std::string first = ReadFile(StoreFile());
  RegistryKey key;
  ASSERT_EQ(OpenRegistryKey(kRegistryCurrentUser, "K", &key), kRegOk);
  ASSERT_TRUE(WriteRegistryDword(kRegistryCurrentUser, "k", "v", 2));
  ASSERT_TRUE(WriteRegistryDword(kRegistryCurrentUser, "k", "other", 3));

  // Another process puts the first state back (as a new file, the way we write).
  WriteFile(StoreFile().string() + ".new", first);
  fs::rename(StoreFile().string() + ".new", StoreFile());
  uint32_t v = 0;
  // No reload is called here, so the store itself has to notice that the file was replaced and
  // read it again.
  EXPECT_TRUE(ReadRegistryDword(kRegistryCurrentUser, "k", "v", &v));
  EXPECT_EQ(v, 1u);
  // The file's content replaces the state in memory and is not merged with it, so "other" is gone.
  EXPECT_FALSE(ReadRegistryDword(kRegistryCurrentUser, "k", "other", &v));
  EXPECT_EQ(ValueNames(key), std::vector<std::string>{"v"});  // the open handle follows
  CloseRegistryKey(key);
}

// Several threads read and write at once; the store serialises them itself and
// every change reaches the file.
TEST_F(RegistryTest, ThreadsShareTheStore) {
  constexpr int kThreads = 4;
  constexpr int kWrites = 20;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it; the rest is shared by reference
    // and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      // A key per thread, so the value read back must be the one just written; anything else means
      // that another thread's save lost it.
      const std::string path = "Software\\Threads\\T" + std::to_string(t);
      for (int i = 0; i < kWrites; ++i) {
        if (!WriteRegistryDword(kRegistryCurrentUser, path.c_str(), "n", static_cast<uint32_t>(i)))
          ++failures;
        uint32_t v = 0;
        if (!ReadRegistryDword(kRegistryCurrentUser, path.c_str(), "n", &v) || v != static_cast<uint32_t>(i))
          ++failures;
        RegistryKey key;
        if (OpenRegistryKey(kRegistryCurrentUser, "Software\\Threads", &key) == kRegOk) {
          std::string name;
          // Walks the parent while other threads may be adding keys to it. The number of names is
          // not fixed at this point, so nothing is checked but that the walk ends.
          for (uint32_t k = 0; EnumRegistryKey(key, k, &name) == kRegOk; ++k) {
          }
          CloseRegistryKey(key);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // Drops what is in memory, so the checks below prove that no thread's last value, 19, was lost
  // from the file.
  ReloadRegistryForTesting();
  for (int t = 0; t < kThreads; ++t) {
    uint32_t v = 0;
    EXPECT_TRUE(ReadRegistryDword(kRegistryCurrentUser, ("Software\\Threads\\T" + std::to_string(t)).c_str(), "n", &v));
    EXPECT_EQ(v, static_cast<uint32_t>(kWrites - 1));
  }
}

TEST_F(RegistryTest, StoreFollowsTheConfigFolderSetting) {
  // Without XDG_CONFIG_HOME (or with a relative one) the store sits in ~/.config.
  const char* oldHome = getenv("HOME");
  // Copied, because the setenv below may invalidate the pointer getenv returned.
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", config_.c_str(), 1);
  setenv("XDG_CONFIG_HOME", "relative/place", 1);
  ReloadRegistryForTesting();
  EXPECT_TRUE(WriteRegistryDword(kRegistryCurrentUser, "k", "v", 1));
  EXPECT_TRUE(fs::is_regular_file(config_ / ".config" / "skyrondo" / "registry"));
  // The value written under the relative setting is found again without any setting, so both lead
  // to the same file.
  unsetenv("XDG_CONFIG_HOME");
  ReloadRegistryForTesting();
  uint32_t v = 0;
  EXPECT_TRUE(ReadRegistryDword(kRegistryCurrentUser, "k", "v", &v));
  setenv("HOME", savedHome.c_str(), 1);
  // Back to the fixture's folder before TearDown reloads the store.
  setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
}

}  // namespace
