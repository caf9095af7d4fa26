/*
 * Drives FrameTimer from a hand-set millisecond counter, so frame lengths, the frame-rate text and
 * its drift come out exact. The fixture routes the tick source to that counter, and a test that
 * depends on time sets it before constructing the timer or calling it. The last test needs no
 * clock and compares the bits of two angle constants.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/input_state.h"
#include "platform/sys/clock.h"
#include "world/frame_clock.h"

namespace {

uint32_t gFakeNow = 0;

class FrameClockTest : public ::testing::Test {
 protected:
  // The drift position and step are globals that outlive a timer, so each test starts them again
  // from the left edge, moving right.
  void SetUp() override {
    plat::SetTickSourceForTesting([] { return gFakeNow; });
    gNoCollision = 0;
    gOverlayDrift = 0;
    gOverlayDriftStep = 1;
  }
  void TearDown() override { plat::SetTickSourceForTesting(nullptr); }
};

TEST_F(FrameClockTest, TickMeasuresTheFrameClampedToOneSecondAcrossAClockWrap) {
  struct Case {
    uint32_t start, next, ms;
  } cases[] = {
      {100, 117, 17},                  // an ordinary frame
      {100, 100, 0},                   // two ticks in the same millisecond
      {100, 1100, 1000},               // exactly a second
      {100, 7100, 1000},               // a stall counts as one second
      {0xFFFFFFF0u, 0x00000010u, 32},  // the millisecond clock wrapped
      {0xFFFFFF00u, 0x00001000u, 1000},
  };
  for (const Case& c : cases) {
    gFakeNow = c.start;
    FrameTimer timer;
    gFakeNow = c.next;
    timer.Tick();
    EXPECT_EQ(timer.deltaMs, c.ms) << c.start << " -> " << c.next;
    EXPECT_FLOAT_EQ(timer.deltaSeconds, c.ms * 0.001f);
    EXPECT_EQ(timer.lastTick, c.next);
  }
}

TEST_F(FrameClockTest, FrameRateReadsZeroUntilTheFirstWindowThenChangesOncePerWindow) {
  gFakeNow = 5000;
  FrameTimer timer;
  FrameTimer::OverlayLine lines[2];
  for (int i = 0; i < 49; ++i) {
    gFakeNow = 5000 + i * 20;
    ASSERT_EQ(timer.LayOutOverlay(lines), 1);
    EXPECT_EQ(lines[0].text, "0.00");
  }
  // 50 frames in 1250 ms give 50 / 1.25 = 40.00.
  gFakeNow = 6250;  // the 50th frame closes a window of 1250 ms
  timer.LayOutOverlay(lines);
  EXPECT_EQ(lines[0].text, "40.00");
  EXPECT_EQ(timer.now, 6250u);
  for (int i = 1; i <= 30; ++i) {
    gFakeNow = 6250 + i * 10;  // 300 ms later: the window is still open
    timer.LayOutOverlay(lines);
  }
  EXPECT_EQ(lines[0].text, "40.00");
  EXPECT_FALSE(lines[0].opaque);
  EXPECT_EQ(lines[0].textColour, 0x007F7F7Fu);
}

TEST_F(FrameClockTest, FrameRateTextDriftsOnePixelEveryTenFramesAndTurnsAtTheEnds) {
  FrameTimer timer;
  FrameTimer::OverlayLine lines[2];
  int first = -1, last = -1, maxX = 0, turnFrame = 0;
  // The drift counts one per call and x is a tenth of it: 1000 calls out to x 100, 1000 back, and
  // 5 more.
  for (int frame = 1; frame <= 2005; ++frame) {
    timer.LayOutOverlay(lines);
    if (frame == 1) first = lines[0].x;
    if (frame == 10) {
      EXPECT_EQ(lines[0].x, 1);
    }
    // The strict comparison keeps the first frame that reached the maximum, not the last one that
    // stayed there.
    if (lines[0].x > maxX) {
      maxX = lines[0].x;
      turnFrame = frame;
    }
    last = lines[0].x;
    EXPECT_EQ(lines[0].y, 2);
  }
  EXPECT_EQ(first, 0);
  EXPECT_EQ(maxX, 100);
  EXPECT_EQ(turnFrame, 1000);
  EXPECT_LE(last, 1);  // back at the left edge after one round trip
  EXPECT_GE(gOverlayDrift, 0);
}

TEST_F(FrameClockTest, OptionLineReplacesTheRateAndPrintsTheDebugTextOnce) {
  gNoCollision = 1;
  FrameTimer timer;
  std::strcpy(timer.debugText.get(), "house 3 selected");
  FrameTimer::OverlayLine lines[2];
  ASSERT_EQ(timer.LayOutOverlay(lines), 2);
  // Searching backwards from position 0 makes this a prefix check; the rest of the line is free to
  // vary.
  EXPECT_EQ(lines[0].text.rfind("Options f=0000 x=0000 z=0000", 0), 0u) << lines[0].text;
  EXPECT_EQ(lines[0].x, 2);
  EXPECT_EQ(lines[0].y, 2);
  EXPECT_TRUE(lines[0].opaque);
  EXPECT_EQ(lines[0].background, 0x00FFC1ADu);
  EXPECT_EQ(lines[0].textColour, 0u);
  EXPECT_EQ(lines[1].text, "house 3 selected");
  EXPECT_EQ(lines[1].y, 20);
  EXPECT_EQ(timer.LayOutOverlay(lines), 1);  // printed once, then emptied
  EXPECT_EQ(gOverlayDrift, 0);               // the rate does not drift meanwhile
}

TEST(FrameConstants, AnglesHaveTheirExactPatterns) {
  uint32_t half, two;
  std::memcpy(&half, &gHalfPi, 4);
  std::memcpy(&two, &gTwoPi, 4);
  // Both patterns lie one step below the float nearest the true angle, so recomputing the
  // constants from a rounded pi would fail here.
  EXPECT_EQ(half, 0x3FC90FDAu);
  EXPECT_EQ(two, 0x40C90FDAu);
}

}  // namespace
