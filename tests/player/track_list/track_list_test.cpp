/*
 * Drives a TrackList through a test engine whose target records the events the list raises, then
 * compares the current item, the index and those events with what is expected. Metadata is read on
 * threads of the list's own, so item-updated events may arrive at any moment: the tests filter
 * them out, count other types or wait for them. The list is destroyed before the engine and the
 * preferences it uses. The plug-in test builds install folders out of links to small libraries and
 * follows one title from plug-in to event.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "player/track_list.h"
#include "../engine/stage_fixtures.h"

namespace {

// The preferences are filled in and attached before the list is built, so the install folder is
// already known when the list looks for plug-ins.
struct ListUnderTest {
  explicit ListUnderTest(const char* pluginFolder = nullptr) {
    if (pluginFolder) prefs.values["InstallDirectory"] = pluginFolder;
    engine.context.prefs = &prefs;
    list = std::make_unique<TrackList>(&engine.context);
  }
  // Destroying the list joins its metadata threads, which must happen while the engine and its
  // target still exist.
  ~ListUnderTest() { list.reset(); }
  void Add(int n) {
    for (int i = 0; i < n; ++i) list->AddItem(("song" + std::to_string(i) + ".mp3").c_str());
  }
  // Declared before the engine, and so destroyed after it, because the engine's context keeps a
  // pointer to it.
  TextPrefs prefs;
  TestEngine engine;
  std::unique_ptr<TrackList> list;
};

int Count(RecordingTarget& t, int32_t type) {
  int n = 0;
  for (int32_t x : t.Types()) n += x == type;
  return n;
}

TEST(TrackList, NextAndPreviousFollowTheRepeatRules) {
  struct Case {
    RepeatMode repeat;
    int32_t start;
    bool next, user;
    int32_t expected;
  };
  // With three items, running off either end wraps under repeat all or when the user asked.
  // Otherwise the index stays: from 2 with repeat off, an automatic Next gives 2 and a user's Next
  // gives 0. Repeat one holds its item only for automatic steps.
  const Case cases[] = {
      {kRepeatAll, 2, true, false, 0},  {kRepeatNone, 2, true, false, 2},
      {kRepeatNone, 2, true, true, 0},  {kRepeatOne, 1, true, false, 1},
      {kRepeatOne, 1, true, true, 2},   {kRepeatNone, 0, false, true, 2},
      {kRepeatNone, 0, false, false, 0}, {kRepeatAll, 0, false, false, 2},
      {kRepeatNone, 1, false, false, 0},
  };
  for (const Case& c : cases) {
    ListUnderTest t;
    t.Add(3);
    t.list->SetRepeat(c.repeat);
    t.list->SetCurrentIndex(c.start);
    // Taken after the setup, because adding and selecting raise the same event. The step itself
    // must add exactly one, even where the index does not change.
    int before = Count(t.engine.target, kPlayerCurrentItemChanged);
    if (c.next) t.list->Next(c.user);
    else t.list->Previous(c.user);
    EXPECT_EQ(t.list->CurrentIndex(), c.expected) << c.repeat << " " << c.start << " " << c.next;
    EXPECT_EQ(Count(t.engine.target, kPlayerCurrentItemChanged), before + 1);
  }
  ListUnderTest t;
  t.Add(3);
  t.list->SetRepeat(kRepeatNone);
  t.list->SetCurrentIndex(2);
  EXPECT_FALSE(t.list->HasNext());
  EXPECT_EQ(t.list->SetCurrentIndex(5), kError_BadParameter);
  EXPECT_EQ(t.list->SetCurrentIndex(-1), kError_BadParameter);
  EXPECT_EQ(t.list->CurrentIndex(), 2);
}

TEST(TrackList, TheFirstAppendSelectsAndShuffleKeepsTheCurrentItem) {
  ListUnderTest t;
  t.list->AddItem("one.mp3");
  t.list->AddItem("two");
  {
    std::vector<int32_t> types = t.engine.target.Types();
    // Updates from the metadata threads can fall anywhere between the others, so they are dropped
    // before the order is compared.
    std::vector<int32_t> structural;
    for (int32_t x : types)
      if (x != kPlayerItemUpdated) structural.push_back(x);
    EXPECT_EQ(structural, (std::vector<int32_t>{kPlayerCurrentItemChanged, kPlayerItemAdded,
                                                 kPlayerItemAdded}));
  }
  t.Add(8);
  t.list->SetCurrentIndex(4);
  PlaylistItem* item = t.list->CurrentItem();
  t.list->SetShuffle(true);
  EXPECT_EQ(t.list->CurrentItem(), item);
  EXPECT_EQ(t.list->CurrentIndex(), 4);
  t.list->SetShuffle(false);
  EXPECT_EQ(t.list->CurrentIndex(), 4);
  // Shuffled play visits every item once before it wraps.
  t.list->SetShuffle(true);
  t.list->SetRepeat(kRepeatNone);
  // Starts at the head of the shuffled order. With repeat off an automatic Next stops at the last
  // item, so a later start would miss those before it.
  t.list->SelectIndex(0);
  std::set<PlaylistItem*> seen;
  for (int i = 0; i < 10; ++i) {
    seen.insert(t.list->CurrentItem());
    t.list->Next(false);
  }
  EXPECT_EQ(seen.size(), 10u);
}

TEST(TrackList, ShuffleOrderMovesEveryStepAndTwoAlwaysSwap) {
  PlaylistItem a, b;
  for (int i = 0; i < 20; ++i) {
    // Rebuilt each round, since shuffling the same pair again would swap it back.
    std::vector<PlaylistItem*> two = {&a, &b};
    ShuffleOrder(two);
    EXPECT_EQ(two[0], &b);
  }
  // Successive calls do not repeat one value (the generator is not reseeded).
  std::vector<int32_t> values;
  for (int i = 0; i < 50; ++i) values.push_back(RandomBelow(1000));
  // Fifty draws from 1000 values rarely collide, so 30 leaves ample room for chance, while a
  // generator reseeded on each call would yield far fewer.
  EXPECT_GT(std::set<int32_t>(values.begin(), values.end()).size(), 30u);
}

TEST(TrackList, ClearingAPendingItemLeavesItToItsMetadataThread) {
  ListUnderTest t;
  t.Add(50);
  t.list->Clear();
  EXPECT_EQ(t.list->Count(), 0);
  EXPECT_EQ(t.list->CurrentItem(), nullptr);
  EXPECT_EQ(t.list->CurrentIndex(), -1);
  t.list.reset();  // joins the metadata threads; the sanitizers see any leak
  // Fifty items go in one event, not one each. Counting after the join covers anything the threads
  // still sent.
  EXPECT_EQ(Count(t.engine.target, kPlayerItemsRemoved), 1);
}

TEST(TrackList, InsertKeepsTheCurrentItemInUserOrder) {
  ListUnderTest t;
  t.Add(3);
  t.list->SetCurrentIndex(1);
  PlaylistItem* item = t.list->CurrentItem();
  t.list->InsertItem("front.mp3", 0);
  EXPECT_EQ(t.list->CurrentIndex(), 2);
  EXPECT_EQ(t.list->CurrentItem(), item);
  // A position past the end appends, so the count becomes 3 + 2 = 5.
  t.list->InsertItem("end.mp3", 99);
  EXPECT_EQ(t.list->Count(), 5);
  EXPECT_EQ(t.list->InsertItem(nullptr, 0), kError_BadParameter);
}

// Returns a folder to be used as the install directory, with each library linked under its own
// numbered name in its plugins subfolder.
std::string PluginFolder(const std::string& name, const std::vector<std::string>& libraries) {
  const std::string base = TempFolder() + "/" + name;
  mkdir(base.c_str(), 0755);
  mkdir((base + "/plugins").c_str(), 0755);
  int k = 0;
  for (const std::string& lib : libraries) {
    const std::string link = base + "/plugins/titles" + std::to_string(k++) + ".mdf";
    symlink(lib.c_str(), link.c_str());
  }
  return base;
}

TEST(TrackList, PluginScanLoadsOnlyLibrariesOfTheEngineInterface) {
  {
    ListUnderTest none;  // no install folder at all
    EXPECT_EQ(none.list->MetadataSourceCount(), 0u);
  }
  {
    ListUnderTest missing((TempFolder() + "/nowhere").c_str());
    EXPECT_EQ(missing.list->MetadataSourceCount(), 0u);
    ListUnderTest empty(PluginFolder("empty", {}).c_str());
    EXPECT_EQ(empty.list->MetadataSourceCount(), 0u);
  }
  const std::string junk = WriteFile("junk.so", std::vector<uint8_t>(100, 7));
  // Three candidates, of which one has the right interface version, one has another, and one is
  // not a library at all. Only the first may count.
  ListUnderTest t(PluginFolder("mixed", {GOOD_PLUGIN, OTHER_VERSION_PLUGIN, junk}).c_str());
  ASSERT_EQ(t.list->MetadataSourceCount(), 1u);
  EXPECT_EQ(t.list->MetadataPlugins().Get(0)->description, "Test titles");
  t.list->AddItem("x.mp3");
  // The title is filled in on a metadata thread, so the event has to be waited for before it is
  // examined.
  ASSERT_TRUE(Eventually([&] { return Count(t.engine.target, kPlayerItemUpdated) == 1; }));
  std::lock_guard<std::mutex> hold(t.engine.target.lock);
  for (PlayerEvent* e : t.engine.target.events)
    if (e->type == kPlayerItemUpdated) {
      auto* item = static_cast<TrackItemEvent*>(e);
      ASSERT_TRUE(item->item.has_value());
      EXPECT_EQ(item->item->metadata.title, "title of x.mp3");
      EXPECT_EQ(item->item->metadata.year, 1999);
    }
}

}  // namespace
