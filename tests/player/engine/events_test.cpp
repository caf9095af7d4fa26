/*
 * Checks who owns the memory behind player events and buffer marks. Each test builds an event from
 * data it then overwrites, deletes or counts, and looks at what the event still holds. Deletion
 * mostly goes through a PlayerEvent pointer, so the derived destructors have to run from the base.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "player/player_events.h"

namespace {
// Adds one to the caller's counter when destroyed, so a test can tell whether an event was
// deleted; the counter must outlive the probe.
struct Probe : PlayerEvent {
  explicit Probe(int* deaths) : PlayerEvent(kPlayerMpegParams), deaths_(deaths) {}
  ~Probe() override { ++*deaths_; }
  int* deaths_;
};
}  // namespace

TEST(PlayerEvents, TrackInfoOwnsItsAttachedEventsUnlessToldOtherwise) {
  int deaths = 0;
  PlayerEvent* info = new TrackInfoEvent();
  static_cast<TrackInfoEvent*>(info)->attached.push_back(new Probe(&deaths));
  delete info;  // through the base, as every owner does
  EXPECT_EQ(deaths, 1);

  delete new TrackInfoEvent();  // empty list: nothing else to free

  // Lives on the stack, so a delete by the list's owner would be invalid as well as raise the
  // count to 2.
  Probe kept(&deaths);
  auto* lent = new TrackInfoEvent();
  lent->attached.push_back(&kept);
  lent->attachedNotOwned = true;
  delete lent;
  EXPECT_EQ(deaths, 1);
}

TEST(PlayerEvents, TextsAndUrlsAreTheEventsOwnBoundedCopies) {
  char message[64];
  strcpy(message, "Cannot open file a.mp3.");
  TextEvent event(kPlayerErrorText, message);
  strcpy(message, "reused");
  EXPECT_EQ(event.text, "Cannot open file a.mp3.");
  EXPECT_EQ(event.type, kPlayerErrorText);

  std::string huge(10000, 'x');
  // 10000 characters are cut to kMaxLength, and a null text becomes an empty one.
  EXPECT_EQ(TextEvent(kPlayerStatusText, huge.c_str()).text.size(), TextEvent::kMaxLength);
  EXPECT_TRUE(TextEvent(kPlayerStatusText, nullptr).text.empty());

  TrackInfoEvent info;
  info.SetUrl(huge.c_str());
  // One byte of the fixed array is kept for the terminating zero.
  EXPECT_EQ(strlen(info.url), TrackInfoEvent::kUrlSize - 1);
  info.SetUrl(nullptr);
  EXPECT_STREQ(info.url, "");
}

TEST(PlayerEvents, PayloadsAreCopiesNotBorrowedPointers) {
  float gains[32];
  for (int i = 0; i < 32; ++i) gains[i] = static_cast<float>(i);
  EqualizerEvent eq(gains, true, true);
  // Changed after construction: the event must still show 5.
  gains[5] = -1;
  EXPECT_EQ(eq.gains[5], 5.0f);

  // An item event keeps what it says about the item after the item is gone.
  auto* item = new TrackItemInfo{42, "/music/a.mp3", {}};
  TrackItemEvent added(kPlayerItemAdded, *item, 7);
  delete item;
  ASSERT_TRUE(added.item.has_value());
  EXPECT_EQ(added.item->url, "/music/a.mp3");
  EXPECT_EQ(added.item->id, 42u);
  EXPECT_FALSE(TrackItemEvent(kPlayerCurrentItemChanged, std::nullopt, 7).item.has_value());

  ItemsRemovedEvent removed({3, 2}, {1, 0}, 7);
  EXPECT_EQ(removed.items.size(), 2u);
  EXPECT_EQ(removed.indexes[0], 1);
}

TEST(PlayerEvents, MarksCarryTheirKindAndOnlyTheFormatMarkOwnsData) {
  OutputFormat format{16, 2, 22050, 2304, 576};
  PlayerEvent* marks[] = {BufferMark::MakeOutputFormat(format), BufferMark::MakeFrameNumber(17),
                          BufferMark::MakeReset(), BufferMark::MakeEndOfStream()};
  EXPECT_EQ(marks[0]->type, kMarkOutputFormat);
  EXPECT_EQ(static_cast<BufferMark*>(marks[0])->outputFormat->sampleRate, 22050);
  EXPECT_EQ(marks[1]->type, kMarkFrameNumber);
  EXPECT_EQ(static_cast<BufferMark*>(marks[1])->frameNumber, 17);
  // A mark without a format leaves the pointer null, so deleting it frees no format.
  EXPECT_EQ(static_cast<BufferMark*>(marks[1])->outputFormat, nullptr);
  EXPECT_EQ(marks[2]->type, kMarkReset);
  EXPECT_EQ(marks[3]->type, kMarkEndOfStream);
  for (PlayerEvent* m : marks) delete m;  // the sanitizer build checks nothing leaks
}
