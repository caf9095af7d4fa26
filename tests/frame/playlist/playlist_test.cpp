/*
 * Checks how playlists are collected, trimmed and shuffled by turning NUL-separated lists into
 * vectors of strings and comparing them with expected ones. The fixture builds a small folder
 * tree, makes it the current folder and fills a config whose play mode and limits each test
 * adjusts before asking for a list. A second group of tests predicts the random order: it seeds
 * the shared generator, records its numbers, seeds it again and then calls the code. That
 * generator is global state, so nothing may draw from it between the last seeding and the call
 * being checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frame/mp3_player_config.h"
#include "frame/playlist.h"
#include "frame/settings_store.h"
#include "platform/sys/paths.h"
#include "platform/sys/random.h"

namespace {

namespace fs = std::filesystem;

// Every item ends in a NUL and an empty item ends the list, so the walk steps strlen + 1 bytes at
// a time. "a\0b\0\0" gives {"a", "b"} and a lone NUL gives an empty vector. Without the closing
// NUL the walk would run off the buffer.
std::vector<std::string> Split(const char* list) {
  std::vector<std::string> out;
  for (const char* p = list; *p; p += std::strlen(p) + 1) out.emplace_back(p);
  return out;
}

void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

// A music root with folders d0..d4, two tracks each, and a file list of two
// single tracks that need not exist.
class PlaylistTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder is named after the running test, so tests do not share a tree, and it is removed
    // first so that leftovers of an earlier run cannot add tracks. HOME must be set, since a path
    // cannot be built from a null pointer.
    root_ = fs::path(std::getenv("HOME")) / "playlist" / info->name();
    fs::remove_all(root_);
    for (int d = 0; d < 5; ++d) {
      fs::create_directories(Folder(d));
      // b is created before a, so a listing that gives a first cannot simply be following creation
      // order.
      Touch(fs::path(Folder(d)) / "b.mp3");
      Touch(fs::path(Folder(d)) / "a.MP3");
    }
    Touch(fs::path(Folder(0)) / "cover.jpg");
    fs::create_directories(fs::path(Folder(0)) / "old.mp3");  // a folder, not a track
    // The tests that list "aircraft\\" pass a relative path and create their files under root_, so
    // they depend on this being the current folder.
    ASSERT_TRUE(plat::SetCurrentFolder(root_.string()));
    config_.randomizeOnStart = 0;
    // The fixture offers 5 x 2 + 2 = 12 tracks at most, so 99 keeps the limit out of play until a
    // test lowers it.
    config_.maxFiles = 99;
    for (int d = 0; d < 5; ++d) ASSERT_TRUE(config_.folderList->Append(Folder(d)));
    ASSERT_TRUE(config_.fileList->Append("C:\\Music\\one.mp3"));
    ASSERT_TRUE(config_.fileList->Append("C:\\Music\\two.mp3"));
    plat::SeedRand(7);
  }

  std::string Folder(int d) const { return (root_ / ("d" + std::to_string(d))).string(); }
  // The paths are joined with a backslash because the code under test joins them so, whatever
  // separator the folder part uses.
  std::vector<std::string> Tracks(int d) const {
    return {Folder(d) + "\\a.MP3", Folder(d) + "\\b.mp3"};
  }
  // A null result becomes the single item "<null>", so a failed comparison shows the difference
  // between no list and an empty one.
  std::vector<std::string> Playlist() {
    auto list = config_.GetPlaylist(0);
    return list ? Split(list.get()) : std::vector<std::string>{"<null>"};
  }

  fs::path root_;
  Mp3PlayerConfig config_;
};

TEST_F(PlaylistTest, FolderFilesAreFullPathsWithinTheRoom) {
  std::vector<char> out(4096, '?');
  // This goes in as the size of the buffer and comes back as the bytes used, so it has to be set
  // again before each call.
  size_t room = out.size();
  int count = -1;
  EXPECT_EQ(ListFolderFiles(Folder(0).c_str(), "*.mp3", room, out.data(), count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Split(out.data()), Tracks(0)) << "files only, mask case ignored, listing order";
  EXPECT_EQ(room, Tracks(0)[0].size() + Tracks(0)[1].size() + 2) << "closing NUL not counted";
  EXPECT_EQ(out[room], '\0');

  // Room for the first path, its NUL and the closing NUL, one byte short of the second.
  const size_t fits = Tracks(0)[0].size() + 2;
  // If both paths had 20 characters, one would need 22 bytes and both 43. The rooms tried would
  // then be 22 and 42, and each must keep one whole path and return 1 instead of cutting the
  // second short.
  for (size_t given : {fits, fits + Tracks(0)[1].size()}) {
    // The 8 extra bytes are a guard zone: the function is told only of the given room, so a write
    // past it would change a '?'.
    std::vector<char> small(given + 8, '?');
    room = given;
    EXPECT_EQ(ListFolderFiles(Folder(0).c_str(), "*.mp3", room, small.data(), count), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Split(small.data()), std::vector<std::string>{Tracks(0)[0]});
    EXPECT_EQ(small[given], '?') << "nothing written past the room";
  }

  // A folder that does not exist counts as an empty one: the result is 0 and the buffer still gets
  // its closing NUL.
  room = out.size();
  EXPECT_EQ(ListFolderFiles((root_ / "missing").c_str(), "*.mp3", room, out.data(), count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(room, 0u);
  EXPECT_EQ(out[0], '\0');
}

TEST_F(PlaylistTest, TrimKeepsTheFirstTracksOrASample) {
  const std::string tracks[] = {"p0", "p1", "p2", "p3", "p4"};
  // Trimming rewrites the buffer in place, so each case starts from a new one. Copying size + 1
  // bytes takes each string's own NUL along, and the last push adds the one that closes the list:
  // 5 x 3 + 1 = 16 bytes.
  auto buffer = [&] {
    std::vector<char> b;
    for (const auto& t : tracks) b.insert(b.end(), t.c_str(), t.c_str() + t.size() + 1);
    b.push_back('\0');
    return b;
  };
  struct Case {
    int maxFiles;
    std::vector<std::string> kept;
  };
  for (const Case& c : {Case{0, {}}, Case{-3, {}}, Case{2, {"p0", "p1"}},
                        Case{99, {"p0", "p1", "p2", "p3", "p4"}}}) {
    std::vector<char> b = buffer();
    size_t length = 0;
    TrimPlaylist(0, b.data(), b.size(), c.maxFiles, 5, &length);
    EXPECT_EQ(Split(b.data()), c.kept) << c.maxFiles;
    // A track such as "p0" takes 3 bytes with its NUL, and the closing NUL is counted here, unlike
    // in ListFolderFiles: two kept tracks give 7 and none gives 1.
    EXPECT_EQ(length, c.kept.size() * 3 + 1) << c.maxFiles;
  }

  // Randomized: distinct tracks among the first `count`, the same draw for the same seed.
  std::vector<std::string> first;
  for (int run = 0; run < 2; ++run) {
    plat::SeedRand(11);
    std::vector<char> b = buffer();
    size_t length = 0;
    TrimPlaylist(1, b.data(), b.size(), 3, 4, &length);
    const auto sample = Split(b.data());
    EXPECT_EQ(length, 3u * 3 + 1);
    ASSERT_EQ(sample.size(), 3u);
    EXPECT_EQ(std::set<std::string>(sample.begin(), sample.end()).size(), 3u);
    for (const auto& s : sample) EXPECT_NE(s, "p4") << "only the first 4 are candidates";
    if (run == 0) first = sample;
    else EXPECT_EQ(sample, first);
  }
  // All of them, shuffled: over a few seeds the order changes.
  std::set<std::vector<std::string>> orders;
  for (uint32_t seed = 1; seed < 9; ++seed) {
    plat::SeedRand(seed);
    std::vector<char> b = buffer();
    // The limit of 9 is above the 5 tracks, so nothing is dropped and only the order can change.
    // The length pointer may be null when the caller does not want the length.
    TrimPlaylist(1, b.data(), b.size(), 9, 5, nullptr);
    auto all = Split(b.data());
    orders.insert(all);
    // Sorting after the order has been recorded shows that the shuffle lost and repeated nothing.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, std::vector<std::string>(std::begin(tracks), std::end(tracks)));
  }
  EXPECT_GT(orders.size(), 1u);
}

TEST_F(PlaylistTest, PlayModesChooseFoldersAndFiles) {
  const std::vector<std::string> files = {"C:\\Music\\one.mp3", "C:\\Music\\two.mp3"};

  config_.playMode = 1;
  EXPECT_EQ(Playlist(), files);

  config_.playMode = 2;
  // The order of choice is kept, so d2 comes before d0 and d4. The 1 after the -1 is never
  // reached.
  const int chosen[] = {2, 0, 7, 4, -1, 1};  // 7 is no folder; -1 ends the choice
  std::copy(std::begin(chosen), std::end(chosen), config_.selectedFolders);
  std::vector<std::string> expected = Tracks(2);
  for (int d : {0, 4}) {
    const auto tracks = Tracks(d);
    expected.insert(expected.end(), tracks.begin(), tracks.end());
  }
  EXPECT_EQ(Playlist(), expected);
  config_.selectedFolders[0] = -1;
  EXPECT_EQ(Playlist(), std::vector<std::string>{}) << "no folder chosen: an empty list";

  // Modes 3..7: that many distinct folders, each with its tracks together.
  for (int mode = 3; mode <= 7; ++mode) {
    config_.playMode = mode;
    const auto list = Playlist();
    // Mode 5, for example, takes 3 folders and so gives 6 tracks.
    ASSERT_EQ(list.size(), 2u * (mode - 2)) << mode;
    std::set<std::string> folders;
    for (size_t i = 0; i < list.size(); i += 2) {
      // Comparing the folder parts of each pair of neighbours shows that the tracks of different
      // folders are not mixed.
      const std::string folder = list[i].substr(0, list[i].rfind('\\'));
      EXPECT_EQ(list[i + 1].substr(0, list[i + 1].rfind('\\')), folder);
      folders.insert(folder);
    }
    EXPECT_EQ(folders.size(), static_cast<size_t>(mode - 2)) << mode;
    EXPECT_EQ(config_.playMode, mode);
  }

  config_.playMode = 8;
  auto all = Playlist();
  ASSERT_EQ(all.size(), 12u);
  EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()), files) << "file list last";
  std::set<std::string> unique(all.begin(), all.end());
  EXPECT_EQ(unique.size(), 12u);

  // A mode outside 0..8 gives a null pointer, not an empty list, and is left as it was.
  for (int mode : {9, -1, 1000}) {
    config_.playMode = mode;
    EXPECT_EQ(config_.GetPlaylist(0), nullptr) << mode;
    EXPECT_EQ(config_.playMode, mode);
  }
}

TEST_F(PlaylistTest, LimitsAndResolvedModes) {
  config_.maxFiles = 0;
  for (int mode = 0; mode <= 8; ++mode) {
    config_.playMode = mode;
    auto list = config_.GetPlaylist(0);
    ASSERT_NE(list, nullptr) << mode;
    EXPECT_EQ(list[0], '\0') << mode;
  }

  // Mode 0 becomes one of 1..4 and stays.
  config_.maxFiles = 99;
  std::set<int> resolved;
  // With a single seed only one mode would show up; 39 seeds are enough to meet all four.
  for (uint32_t seed = 1; seed < 40; ++seed) {
    plat::SeedRand(seed);
    config_.playMode = 0;
    ASSERT_NE(config_.GetPlaylist(0), nullptr);
    resolved.insert(config_.playMode);
  }
  EXPECT_EQ(resolved, (std::set<int>{1, 2, 3, 4}));

  config_.randomizeOnStart = 1;
  config_.maxFiles = 3;
  config_.playMode = 8;
  const auto sample = Playlist();
  EXPECT_EQ(sample.size(), 3u);
  EXPECT_EQ(std::set<std::string>(sample.begin(), sample.end()).size(), 3u);

  // Without folders every mode plays the file list, and keeps doing so.
  Mp3PlayerConfig bare;
  bare.randomizeOnStart = 0;
  ASSERT_TRUE(bare.fileList->Append("x.mp3"));
  bare.playMode = 3;
  auto list = bare.GetPlaylist(0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Split(list.get()), std::vector<std::string>{"x.mp3"});
  // The fallback is written back to the config: mode 3 has turned into 1, so later calls play the
  // file list as well.
  EXPECT_EQ(bare.playMode, 1);
}

TEST_F(PlaylistTest, StoreHandsOutTheMusicPlaylist) {
  SettingsStore store;
  EXPECT_EQ(store.GetPlaylist(), nullptr) << "no music settings yet";
  // The music settings exist only from here on, so mp3Config must not be used before this call.
  store.SetDefaults();
  store.mp3Config->fileList->Append("C:\\Music\\one.mp3");
  store.mp3Config->playMode = 1;
  auto list = store.GetPlaylist();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Split(list.get()), std::vector<std::string>{"C:\\Music\\one.mp3"});
}

TEST_F(PlaylistTest, AvailableListsAndOneEntryPick) {
  fs::create_directories(root_ / "aircraft");
  StringList aircraft;
  aircraft.ListAvailable("aircraft\\", "*.cu", 0);
  // An empty folder still gives one entry, the "null" at index 0, which leaves nothing to draw
  // from.
  ASSERT_EQ(aircraft.availableCount, 1);
  EXPECT_EQ(aircraft.PickRandomAvailable(), nullptr) << "entry 0 is never drawn";

  for (const char* name : {"F16.cu", "F15.cu", "Su27.cu"}) Touch(root_ / "aircraft" / name);
  // Listing again replaces the earlier entries, so "null" appears once. The names come back sorted
  // and without their extension.
  aircraft.ListAvailable("aircraft\\", "*.cu", 0);
  std::vector<std::string> names;
  for (int i = 0; i < aircraft.availableCount; ++i) names.emplace_back(aircraft.AvailableItem(i));
  EXPECT_EQ(names, (std::vector<std::string>{"null", "F15", "F16", "Su27"}));
  std::set<std::string> picks;
  for (int i = 0; i < 60; ++i) picks.insert(aircraft.PickRandomAvailable());
  EXPECT_EQ(picks, (std::set<std::string>{"F15", "F16", "Su27"}));

  StringList one;
  ASSERT_TRUE(one.Append("solo"));
  EXPECT_EQ(Split(one.GetOrder(1)), std::vector<std::string>{"solo"});
}


// The random draws replayed: the test takes the shared generator's numbers
// for a seed, works out the order the rules give, then reseeds and asks the
// code. Each table also checks that it would catch a neighbouring divisor.
std::vector<int> Draws(uint32_t seed, size_t n) {
  plat::SeedRand(seed);
  std::vector<int> r(n);
  for (int& v : r) v = plat::Rand();
  // Seeding again rewinds the generator, so the code called next meets the same n numbers.
  plat::SeedRand(seed);
  return r;
}

// Draw-and-remove: index = (r x remaining) / divisor, kept below remaining.
std::vector<std::string> DrawOrder(std::vector<std::string> pool, size_t draws,
                                   const std::vector<int>& r, int64_t divisor) {
  std::vector<std::string> out;
  for (size_t i = 0; i < draws; ++i) {
    const int64_t remaining = static_cast<int64_t>(pool.size());
    // The product is taken in 64 bits. With 5 items left, a draw of 32767 gives exactly 5 under
    // the divisor 32767, one past the end, and is lowered to 4; under 32768 it gives 4 by itself.
    int64_t index = r[i] * remaining / divisor;
    if (index == remaining) index = remaining - 1;
    out.push_back(pool[static_cast<size_t>(index)]);
    // The gap is closed after each pick, so the next draw indexes the shortened list with its
    // order kept.
    pool.erase(pool.begin() + index);
  }
  return out;
}

std::vector<std::string> Names(const std::string& stem, size_t n) {
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) out.push_back(stem + std::to_string(i));
  return out;
}

TEST(RandomDraws, ShuffleOrderDividesBy32767) {
  struct Case {
    uint32_t seed;
    size_t items;
  };
  bool divisorShows = false;
  // With 2000 items left, the quotients for the two divisors differ by less than 2000 / 32768,
  // about 0.06, so the index rarely changes. The long row supplies enough draws for a difference
  // to appear.
  for (const Case& c : {Case{1, 1}, Case{7, 5}, Case{12345, 40}, Case{99, 2000}}) {
    SCOPED_TRACE(c.items);
    const auto items = Names("i", c.items);
    StringList list;
    for (const auto& item : items) ASSERT_TRUE(list.Append(item));
    const auto r = Draws(c.seed, c.items);
    const auto expected = DrawOrder(items, c.items, r, 32767);
    EXPECT_EQ(Split(list.GetOrder(1)), expected);
    divisorShows = divisorShows || DrawOrder(items, c.items, r, 32768) != expected;
  }
  EXPECT_TRUE(divisorShows) << "the table cannot tell 32767 from 32768";
}

TEST(RandomDraws, TrimSampleDividesBy32768) {
  struct Case {
    uint32_t seed;
    size_t tracks;
    int maxFiles;
    int count;
  };
  bool divisorShows = false;
  for (const Case& c : {Case{11, 5, 3, 4}, Case{5, 5, 9, 5}, Case{77, 3000, 3000, 3000},
                        Case{2, 3000, 10, 2500}}) {
    SCOPED_TRACE(c.tracks);
    const auto tracks = Names("p", c.tracks);
    std::vector<char> buffer;
    for (const auto& t : tracks) buffer.insert(buffer.end(), t.c_str(), t.c_str() + t.size() + 1);
    buffer.push_back('\0');
    const std::vector<std::string> candidates(tracks.begin(), tracks.begin() + c.count);
    // There is one draw for each track kept: a limit of 9 over 5 candidates takes 5 draws.
    const size_t draws = std::min<size_t>(c.maxFiles, candidates.size());
    const auto r = Draws(c.seed, draws);
    const auto expected = DrawOrder(candidates, draws, r, 32768);
    TrimPlaylist(1, buffer.data(), buffer.size(), c.maxFiles, c.count, nullptr);
    EXPECT_EQ(Split(buffer.data()), expected);
    divisorShows = divisorShows || DrawOrder(candidates, draws, r, 32767) != expected;
  }
  EXPECT_TRUE(divisorShows) << "the table cannot tell 32768 from 32767";
}

TEST_F(PlaylistTest, FolderDrawDividesBy32768) {
  // Many folders of one track each, so that the draw order shows in the playlist.
  std::vector<std::string> folders;
  for (int d = 0; d < 600; ++d) {
    folders.push_back((root_ / "many" / ("f" + std::to_string(d))).string());
    fs::create_directories(folders.back());
    Touch(fs::path(folders.back()) / "t.mp3");
  }
  std::vector<const char*> names;
  // These pointers refer into the strings in folders, so that vector must not change while names
  // is in use.
  for (const auto& f : folders) names.push_back(f.c_str());
  config_.randomizeOnStart = 0;
  config_.maxFiles = 100000;
  struct Case {
    uint32_t seed;
    int folders;
    int pick;
  };
  bool divisorShows = false;
  for (const Case& c : {Case{3, 5, 2}, Case{8, 50, 50}, Case{21, 600, 600}, Case{4, 600, 7}}) {
    SCOPED_TRACE(c.folders);
    const std::vector<std::string> pool(folders.begin(), folders.begin() + c.folders);
    // There is one draw for each folder picked, not for each one offered: the last row draws 7
    // times from 600. Randomizing is off, so no track shuffle follows to hide the folder order.
    const auto r = Draws(c.seed, static_cast<size_t>(c.pick));
    const auto order = DrawOrder(pool, static_cast<size_t>(c.pick), r, 32768);
    std::vector<std::string> expected;
    for (const auto& f : order) expected.push_back(f + "\\t.mp3");
    std::unique_ptr<char[]> list;
    config_.CollectTracks(c.folders, names.data(), c.pick, nullptr, &list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Split(list.get()), expected);
    divisorShows = divisorShows || DrawOrder(pool, static_cast<size_t>(c.pick), r, 32767) != order;
  }
  EXPECT_TRUE(divisorShows) << "the table cannot tell 32768 from 32767";
}

TEST_F(PlaylistTest, ModeZeroTakesTheLowTwoBitsOfOneDraw) {
  // A limit of 0 leaves the list empty, so the test looks only at the mode that gets stored.
  config_.maxFiles = 0;
  for (uint32_t seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u}) {
    const int r = Draws(seed, 1)[0];
    config_.playMode = 0;
    ASSERT_NE(config_.GetPlaylist(0), nullptr);
    EXPECT_EQ(config_.playMode, (r & 3) + 1) << seed;
  }
}

TEST_F(PlaylistTest, PickRandomAvailableIsTheDrawModuloTheOthers) {
  fs::create_directories(root_ / "aircraft");
  StringList aircraft;
  std::vector<std::string> available{"null"};
  bool moduloShows = false;
  for (int files : {1, 3, 7}) {
    SCOPED_TRACE(files);
    // The files and the vector are kept from row to row, so only the missing names are added: T1
    // first, then T2 and T3, then T4 to T7. Entry 0 is "null", hence the <=.
    while (static_cast<int>(available.size()) <= files) {
      const std::string name = "T" + std::to_string(available.size());
      Touch(root_ / "aircraft" / (name + ".cu"));
      available.push_back(name);
    }
    aircraft.ListAvailable("aircraft\\", "*.cu", 0);
    ASSERT_EQ(aircraft.availableCount, files + 1);
    std::vector<std::string> listed;
    for (int i = 0; i < aircraft.availableCount; ++i) listed.emplace_back(aircraft.AvailableItem(i));
    const auto r = Draws(static_cast<uint32_t>(40 + files), 30);
    for (int v : r) {
      // With 3 files there are 4 entries, and a draw of 7 picks 7 % 3 + 1 = 2. Scaling the same
      // draw would give 7 x 3 / 32768 + 1 = 1.
      const int index = v % (aircraft.availableCount - 1) + 1;
      ASSERT_STREQ(aircraft.PickRandomAvailable(), listed[static_cast<size_t>(index)].c_str());
      // A draw scaled to the range instead would pick another entry here and there.
      moduloShows = moduloShows ||
                    index != static_cast<int>(int64_t{v} * (aircraft.availableCount - 1) / 32768) + 1;
    }
  }
  EXPECT_TRUE(moduloShows);
}

}  // namespace
