/*
 * Tests a table of named values that threads share and that tells registered watchers about
 * changes. The tests pass Set a fresh value and never delete it, while a value from Get is a copy
 * that they delete themselves. The last two tests use slow watchers to widen short time windows:
 * one checks that removal waits for a running call, the other that the final notice matches the
 * value left in the table.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/property_table.h"

namespace {
// Recorders share one log, so it shows the order of calls as well as their contents, as in
// a:pcm_volume=20.
struct Recorder : PropertyWatcher {
  explicit Recorder(std::vector<std::string>* log, std::string tag, PropertyTable* table = nullptr)
      : log_(log), tag_(std::move(tag)), table_(table) {}
  int32_t OnPropertyChanged(const char* name, const PropertyValue& value) override {
    log_->push_back(tag_ + ":" + name + "=" + value.Text());
    if (table_) {  // a watcher may use the table: it is not called under the lock
      PropertyValue* copy = nullptr;
      EXPECT_EQ(table_->Get(name, &copy), 0);
      delete copy;
    }
    return 1;
  }
  std::vector<std::string>* log_;
  std::string tag_;
  PropertyTable* table_;
};
}  // namespace

TEST(PropertyTable, GetHandsOutCopies) {
  PropertyTable table;
  // Starts as a pointer that is not null, so the check below proves that a failed Get clears it.
  PropertyValue* value = reinterpret_cast<PropertyValue*>(1);
  EXPECT_EQ(table.Get("MainHwnd", &value), 1);
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(table.Get(nullptr, &value), 1);
  EXPECT_EQ(table.Set(nullptr, new IntPropertyValue(1)), 1);

  ASSERT_EQ(table.Set("MainHwnd", new IntPropertyValue(1234)), 0);
  ASSERT_EQ(table.Get("MainHwnd", &value), 0);
  std::unique_ptr<PropertyValue> first(value);
  // Replacing the value does not touch the copy already handed out.
  ASSERT_EQ(table.Set("MainHwnd", new TextPropertyValue("99")), 0);
  EXPECT_EQ(first->Text(), "1234");
  ASSERT_EQ(table.Get("MainHwnd", &value), 0);
  EXPECT_EQ(value->Text(), "99");
  delete value;
  EXPECT_EQ(table.Get("mainhwnd", &value), 1) << "names compare byte by byte";
}

TEST(PropertyTable, WatchersOnlyForExistingNamesCalledInOrderOutsideTheLock) {
  PropertyTable table;
  std::vector<std::string> log;
  Recorder a(&log, "a", &table), b(&log, "b");
  EXPECT_EQ(table.AddWatcher("pcm_volume", &a), 1) << "never set: nothing registered";
  ASSERT_EQ(table.Set("pcm_volume", new IntPropertyValue(10)), 0);
  // Shows that the refused registration was not kept for when the name came into being.
  EXPECT_TRUE(log.empty());
  ASSERT_EQ(table.AddWatcher("pcm_volume", &a), 0);
  ASSERT_EQ(table.AddWatcher("pcm_volume", &b), 0);
  ASSERT_EQ(table.Set("pcm_volume", new IntPropertyValue(20)), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"a:pcm_volume=20", "b:pcm_volume=20"}));

  EXPECT_EQ(table.RemoveWatcher("pcm_volume", &a), 0);
  EXPECT_EQ(table.RemoveWatcher("other", &a), 1);
  log.clear();
  table.Set("pcm_volume", new IntPropertyValue(30));
  EXPECT_EQ(log, (std::vector<std::string>{"b:pcm_volume=30"}));
}

namespace {
struct SlowWatcher : PropertyWatcher {
  int32_t OnPropertyChanged(const char*, const PropertyValue&) override {
    inside = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Counted before inside is cleared, so whoever sees inside go false also sees the finished
    // call.
    ++calls;
    inside = false;
    return 1;
  }
  std::atomic<bool> inside{false};
  std::atomic<int> calls{0};
};
}  // namespace

TEST(PropertyTable, RemoveWatcherWaitsForACallUnderWay) {
  PropertyTable table;
  table.Set("x", new IntPropertyValue(0));
  auto* watcher = new SlowWatcher;
  table.AddWatcher("x", watcher);
  // A second thread sets the value so that this one can call RemoveWatcher while the watcher is
  // still asleep; the loop below waits until the watcher has been entered.
  std::thread setter([&] { table.Set("x", new IntPropertyValue(1)); });
  while (!watcher->inside) std::this_thread::yield();
  EXPECT_EQ(table.RemoveWatcher("x", watcher), 0);
  EXPECT_FALSE(watcher->inside) << "the call ended before RemoveWatcher returned";
  EXPECT_EQ(watcher->calls.load(), 1);
  delete watcher;  // safe now: the table no longer calls it
  setter.join();
  // A watcher still registered would be called here after its deletion.
  table.Set("x", new IntPropertyValue(2));
}

namespace {
// Records the value of the notice that ended last; a little slow, so that
// notices of two setters overlap unless the table keeps them in order.
struct LastNotice : PropertyWatcher {
  int32_t OnPropertyChanged(const char*, const PropertyValue& value) override {
    // Sleeps before taking the lock, so that two overlapping notices could finish in either order.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::lock_guard<std::mutex> hold(lock);
    last = value.Text();
    return 1;
  }
  std::mutex lock;
  std::string last;
};
}  // namespace

TEST(PropertyTable, TwoSettersLeaveTheWatcherWithTheStoredValue) {
  PropertyTable table;
  table.Set("pcm_volume", new TextPropertyValue("0"));
  LastNotice watcher;
  ASSERT_EQ(table.AddWatcher("pcm_volume", &watcher), 0);
  for (int round = 0; round < 200; ++round) {
    std::atomic<int> ready{0};
    auto setter = [&](const std::string& text) {
      // Each setter waits until both have arrived, so that the two Set calls run close together.
      ++ready;
      while (ready < 2) std::this_thread::yield();
      table.Set("pcm_volume", new TextPropertyValue(text));
    };
    std::thread a(setter, "a" + std::to_string(round));
    std::thread b(setter, "b" + std::to_string(round));
    a.join();
    b.join();
    PropertyValue* stored = nullptr;
    ASSERT_EQ(table.Get("pcm_volume", &stored), 0);
    const std::string text = stored->Text();
    delete stored;
    std::lock_guard<std::mutex> hold(watcher.lock);
    // Either setter may win a round, so the notice is compared with what the table holds, not with
    // a fixed text.
    ASSERT_EQ(watcher.last, text) << "round " << round;
  }
}
