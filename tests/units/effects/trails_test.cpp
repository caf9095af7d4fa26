// Smoke trails through the pool the scene's start-up makes: their sizes,
// when a cross-section is added, how the tail shrinks and the trail fades,
// the colour walk, and the limits of the pool.
#include <gtest/gtest.h>

#include <cmath>

#include "units/trail_effects.h"
#include "units/unit_effects.h"
#include "units/unit_scene.h"
#include "world/frame_clock.h"

namespace {

bool Finite(const TrailVertex& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.u);
}

class TrailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gFrameTimer.now = 0;
    gFrameTimer.deltaSeconds = 0.0f;
  }
  void TearDown() override { DeleteTrails(); }

  TrailEmitter& Emitter(int length) {
    MakeTrails(length);
    TrailEmitter* e = gUnitEffects.acquireEmitter();
    EXPECT_NE(e, nullptr);
    return *e;
  }
  static void Add(TrailEmitter& e, uint32_t now, float x, float y, float z) {
    gFrameTimer.now = now;
    gUnitEffects.addTrailPoint(&e, {x, y, z});
  }
};

TEST_F(TrailTest, TheTrailLengthSetsSectionsAndLifetimeWithinItsRange) {
  struct {
    int length, capacity, lifetime;
  } cases[] = {{2, 10, 2000}, {50, 250, 50000}, {100, 500, 100000},
               // A damaged settings file: the nearest length that works.
               {0, 10, 2000}, {-7, 10, 2000}, {1000, 500, 100000}};
  for (const auto& c : cases) {
    TrailEmitter& e = Emitter(c.length);
    EXPECT_EQ(e.capacity, c.capacity) << c.length;
    EXPECT_EQ(e.lifetime, c.lifetime) << c.length;
    EXPECT_EQ(gTrailIndices.size(), static_cast<size_t>(c.capacity - 1) * 24);
    uint16_t highest = 0;
    for (uint16_t i : gTrailIndices) highest = std::max(highest, i);
    EXPECT_EQ(highest, 4 * c.capacity - 1) << "the last pair reaches the last section";
  }
}

TEST_F(TrailTest, SixtyTrailsAreHandedOutInOrderAndTheSixtyFirstIsRefused) {
  MakeTrails(10);
  for (int i = 0; i < 60; ++i) {
    TrailEmitter* e = gUnitEffects.acquireEmitter();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->index, i);
    EXPECT_EQ(gTrails->active[i], e);
  }
  EXPECT_EQ(gUnitEffects.acquireEmitter(), nullptr);
  EXPECT_EQ(gTrails->activeCount, 60);
  DeleteTrails();
  EXPECT_EQ(gUnitEffects.acquireEmitter, nullptr);
}

TEST_F(TrailTest, ASectionIsAddedWhereThePathTurnsOrAfterThreeHundredStraightUnits) {
  TrailEmitter& e = Emitter(10);
  struct {
    float x, z;
    int sections;
  } path[] = {{0, 0, 1},     {50, 0, 2},    {100, 0, 2},   {200, 0, 2},  {300, 0, 2},
              {350, 0, 3},   {360, 0, 3},   {370, 20, 4},  {380, 40, 4}, {380, 40, 4}};
  uint32_t now = 0;
  for (const auto& p : path) {
    Add(e, now += 10, p.x, 100, p.z);
    EXPECT_EQ(e.sectionCount, p.sections) << p.x << "," << p.z;
    EXPECT_EQ(e.sectionTimes[0], static_cast<int32_t>(now)) << "the head is always fresh";
  }
  // The head follows the aircraft: it sits across the last point.
  const TrailVertex* head = e.Section(0);
  EXPECT_NEAR((head[2].x + head[3].x) / 2, 380.0f, 1e-3f);
  EXPECT_NEAR((head[0].y + head[1].y) / 2, 100.0f, 1e-3f);
}

TEST_F(TrailTest, FeedingTheSamePointRebuildsTheHeadWithoutNaN) {
  TrailEmitter& e = Emitter(10);
  for (uint32_t t = 1; t <= 5; ++t) Add(e, t * 16, 500, 80, -500);
  EXPECT_EQ(e.sectionCount, 1);
  EXPECT_EQ(e.sectionTimes[0], 80);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Finite(e.Section(0)[i])) << i;
  // Then away and back to it: still only numbers.
  Add(e, 100, 600, 80, -500);
  Add(e, 116, 500, 80, -500);
  Add(e, 132, 500, 80, -500);
  gFrameTimer.deltaSeconds = 0.02f;
  e.Draw(nullptr, 140);
  for (int k = 0; k < e.sectionCount; ++k)
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Finite(e.Section(k)[i])) << k << ":" << i;
}

TEST_F(TrailTest, AFullTrailDropsItsOldestSection) {
  TrailEmitter& e = Emitter(2);  // 10 sections
  for (int k = 0; k < 15; ++k) Add(e, 10u * k, 30.0f * k, 100, (k & 1) ? 20.0f : 0.0f);
  EXPECT_EQ(e.sectionCount, 10);
  EXPECT_EQ(e.sectionTimes[0], 140);
  EXPECT_EQ(e.sectionTimes[9], 50);
}

TEST_F(TrailTest, TheTailShrinksTowardTheNextSectionAndTheTrailRunsOut) {
  TrailEmitter& e = Emitter(2);  // lives 2000 ms
  Add(e, 0, 0, 100, 0);
  Add(e, 100, 50, 100, 0);
  Add(e, 200, 100, 100, 30);
  ASSERT_EQ(e.sectionCount, 3);
  const float oldX = e.Section(2)[2].x, nextX = e.Section(1)[2].x;
  // Halfway through the gap to the next section's time.
  EXPECT_EQ(e.Draw(nullptr, 2050), 0);
  EXPECT_EQ(e.sectionCount, 3);
  EXPECT_NEAR(e.Section(2)[2].x, (oldX + nextX) / 2, 1e-3f);
  EXPECT_EQ(e.sectionTimes[2], 50);
  EXPECT_EQ(e.Draw(nullptr, 2150), 0);
  EXPECT_EQ(e.sectionCount, 2);
  // Down to one section: the trail is spent.
  EXPECT_EQ(e.Draw(nullptr, 2300), 1);
  EXPECT_EQ(e.sectionCount, 0);
  EXPECT_EQ(e.Draw(nullptr, 2400), 0);
  // A lone first point that grows old ends alone too, and the next point
  // starts a new trail.
  Add(e, 3000, 0, 100, 0);
  EXPECT_EQ(e.Draw(nullptr, 5001), 1);
  EXPECT_EQ(e.sectionCount, 0);
  Add(e, 5100, 10, 100, 0);
  EXPECT_EQ(e.sectionCount, 1);
}

TEST_F(TrailTest, SectionsFadeWithAgeAndTheHeadIsAtMostHalfOpaque) {
  TrailEmitter& e = Emitter(2);
  for (int k = 0; k < 6; ++k) Add(e, 200u * k, 40.0f * k, 100, (k & 1) ? 15.0f : 0.0f);
  e.Draw(nullptr, 1000);
  uint32_t previous = 0x100;  // from the second section on: older, fainter
  for (int k = 0; k < e.sectionCount; ++k) {
    const uint32_t alpha = e.Section(k)[0].colour >> 24;
    for (int i = 1; i < 4; ++i) EXPECT_EQ(e.Section(k)[i].colour >> 24, alpha);
    if (k == 0) {
      EXPECT_LE(alpha, 0x80u);
      continue;
    }
    EXPECT_LT(alpha, previous) << k;
    previous = alpha;
  }
  // 1000 ms old of 2000: about half.
  EXPECT_NEAR(static_cast<int>(e.Section(5)[0].colour >> 24), 0x7F, 2);
}

TEST_F(TrailTest, TheColourWandersWithinItsRangeAndShowsDarkChannelsDarker) {
  TrailEmitter& e = Emitter(10);
  Add(e, 990, 0, 10, 10);  // the first point keeps the starting colour
  struct {
    int r, g, b;
    bool allGrey;
  } cases[] = {{210, 210, 210, true}, {250, 210, 210, false}, {240, 240, 250, false}};
  for (const auto& c : cases) {
    e.red = c.r, e.green = c.g, e.blue = c.b;
    Add(e, 1000, 10, 10, 10);
    const uint32_t colour = e.Section(0)[0].colour;
    EXPECT_EQ(colour >> 24, 0x80u);
    const int shown[3] = {int(colour >> 16 & 0xFF), int(colour >> 8 & 0xFF), int(colour & 0xFF)};
    const int walked[3] = {e.red, e.green, e.blue};
    for (int i = 0; i < 3; ++i) {
      if (c.allGrey)
        EXPECT_EQ(shown[i], 227);
      else
        EXPECT_EQ(shown[i], walked[i] <= 227 ? walked[i] - 100 : walked[i]);
    }
  }
  for (uint32_t t = 0; t < 3000; ++t) Add(e, t * 7, float(t % 7), 0, float(t % 5));
  for (int v : {e.red, e.green, e.blue}) {
    EXPECT_GE(v, 200);
    EXPECT_LE(v, 255);
  }
}

TEST_F(TrailTest, TheRibbonsWidenWithTimeAndTheTextureCoordinateWraps) {
  TrailEmitter& e = Emitter(100);
  for (int k = 0; k < 400; ++k) Add(e, 10u * k, 299.0f * k, 500, (k & 1) ? 30.0f : 0.0f);
  for (int k = 0; k < e.sectionCount; ++k)
    for (int i = 0; i < 4; ++i) EXPECT_LE(e.Section(k)[i].u, 100.25f + 1e-3f) << k;
  const TrailVertex* s = e.Section(3);
  const float before = std::hypot(s[0].x - s[2].x, s[0].y - s[2].y, s[0].z - s[2].z);
  gFrameTimer.deltaSeconds = 0.5f;
  e.Draw(nullptr, 4000);
  const float after = std::hypot(s[0].x - s[2].x, s[0].y - s[2].y, s[0].z - s[2].z);
  EXPECT_GT(after, before * 1.5f);
}

}  // namespace
