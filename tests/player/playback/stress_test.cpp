// Ten thousand random commands with random gaps from the controller's side
// while the stages post their own news: no deadlock, never more than one
// pipeline, every thread gone afterwards, quit in time.
#include <gtest/gtest.h>

#include <random>

#include "playback_fixture.h"
#include "player/sound_output_stage.h"

namespace {

TEST(PlayerStress, TenThousandRandomCommands) {
  const std::string a = MakeTrack("s1.mp3", "lame --quiet -b 128", 0.4, 44100, 1);
  const std::string b = MakeTrack("s2.mp2", "twolame --quiet -b 192", 1.5, 44100, 2);
  const std::string bad = WriteFile("bad.mp3", std::vector<uint8_t>(5000, 0x42));
  // The process's sound device (with the sound library's own threads) stays
  // open once made; it is made before counting.
  ASSERT_NE(DirectSoundOutput::SharedDevice(nullptr), nullptr);
  const int threadsBefore = ThreadCount();
  int maxLive = 0;
  double quitSeconds = 0;
  {
    EngineUnderTest e;
    ASSERT_TRUE(e.Start({a, b, bad, a}, kRepeatAll));
    std::atomic<bool> done{false};
    std::thread watcher([&] {
      while (!done) {
        maxLive = std::max(maxLive, DirectSoundOutput::LiveCount());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    std::mt19937 random(20);
    const int32_t commands[] = {kPlayerPlay,   kPlayerPause,      kPlayerNext,
                                kPlayerPrevious, kPlayerStop,     kPlayerTogglePause,
                                kPlayerUnpause, kPlayerPlayPaused, kPlayerSeek,
                                kPlayerQueryState, kPlayerQueryVolume};
    for (int i = 0; i < 10000; ++i) {
      int32_t c = commands[random() % (sizeof commands / sizeof commands[0])];
      if (c == kPlayerSeek) e.core->PostEvent(new SeekEvent(static_cast<int32_t>(random() % 60)));
      else e.Post(c);
      uint32_t gap = random() % 100;
      if (gap < 60) continue;  // bursts
      std::this_thread::sleep_for(std::chrono::microseconds(gap < 95 ? gap * 10 : 20000));
    }
    e.Post(kPlayerPlay);
    // Quit is timed from an empty queue: the commands posted in bursts may
    // still be waiting their turn.
    e.core->PostEvent(new TextEvent(kPlayerStatusText, "drained"));
    for (int i = 0; i < 6000 && e.listener.Count(kPlayerStatusText) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(e.listener.Count(kPlayerStatusText), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    quitSeconds = e.Quit();
    done = true;
    watcher.join();
    EXPECT_EQ(e.listener.closings, 1);
  }
  EXPECT_LE(maxLive, 1);
  EXPECT_GE(maxLive, 1);
  EXPECT_EQ(DirectSoundOutput::LiveCount(), 0);
  EXPECT_LT(quitSeconds, kQuitBoundSeconds);
  EXPECT_TRUE(Eventually([&] { return ThreadCount() == threadsBefore; }));
}

}  // namespace
