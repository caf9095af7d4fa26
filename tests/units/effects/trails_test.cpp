// Smoke trails through the pool the scene's start-up makes: their sizes,
// when a cross-section is added, how the tail shrinks and the trail fades,
// the colour walk, and the limits of the pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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
    // Room for the sections a trail is drawn with near the eye.
    const int drawn = c.capacity + kEyeFadeExtraSections;
    EXPECT_EQ(gTrailIndices.size(), static_cast<size_t>(drawn - 1) * 24);
    EXPECT_EQ(gTrails->seenVertices.size(), static_cast<size_t>(drawn) * 4);
    uint16_t highest = 0;
    for (uint16_t i : gTrailIndices) highest = std::max(highest, i);
    EXPECT_EQ(highest, 4 * drawn - 1) << "the last pair reaches the last section";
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

// The sections as the eye sees them: untouched far from the eye, see-through
// near it, and a long piece passing beside the eye drawn in short steps so
// that it fades along its length rather than only at its ends.
class TrailSeenTest : public TrailTest {
 protected:
  struct Seen {
    std::vector<TrailVertex> v;
    int count = 0;
    const TrailVertex* Section(int k) const { return &v[static_cast<size_t>(k) * 4]; }
    Vector3 Centre(int k) const {
      const TrailVertex* s = Section(k);
      return {(s[0].x + s[1].x + s[2].x + s[3].x) / 4, (s[0].y + s[1].y + s[2].y + s[3].y) / 4,
              (s[0].z + s[1].z + s[2].z + s[3].z) / 4};
    }
  };
  static Seen SeenFrom(const TrailEmitter& e, const Vector3& eye, int room) {
    Seen s;
    s.v.resize(static_cast<size_t>(room) * 4);
    s.count = e.SectionsAsSeen(eye, s.v.data(), room);
    return s;
  }
  static float Distance(const Vector3& a, const Vector3& b) {
    return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
  }
  // A straight flight along +x at height 100 from x = -600 to 600: sections
  // 300 apart (the straight-piece rule), all four of a section alike in alpha.
  TrailEmitter& StraightTrail() {
    TrailEmitter& e = Emitter(10);
    for (int k = 0; k <= 24; ++k) Add(e, 1000u + 20u * k, -600.0f + 50.0f * k, 100, 0);
    e.Draw(nullptr, 1000 + 20 * 24);  // the ages' alpha
    return e;
  }
};

TEST_F(TrailSeenTest, FarFromTheEyeTheTrailIsDrawnAsItIs) {
  TrailEmitter& e = StraightTrail();
  ASSERT_GE(e.sectionCount, 4);
  const Seen seen = SeenFrom(e, {0, 100, -5000}, e.capacity + kEyeFadeExtraSections);
  ASSERT_EQ(seen.count, e.sectionCount);
  for (int k = 0; k < e.sectionCount; ++k)
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(seen.Section(k)[i].x, e.Section(k)[i].x);
      EXPECT_EQ(seen.Section(k)[i].colour, e.Section(k)[i].colour) << k << ":" << i;
    }
}

TEST_F(TrailSeenTest, APiecePassingBesideTheEyeFadesAlongItsLength) {
  TrailEmitter& e = StraightTrail();
  // The eye sits one unit above the trail, in the middle of a 300-unit piece.
  int piece = -1;
  for (int k = 0; k + 1 < e.sectionCount && piece < 0; ++k)
    if (e.Section(k)[2].x - e.Section(k + 1)[2].x > 299.0f) piece = k;
  ASSERT_GE(piece, 0) << "a piece of the straight-piece rule's length";
  const Vector3 eye{(e.Section(piece)[2].x + e.Section(piece + 1)[2].x) / 2, 101, 0};
  const Seen seen = SeenFrom(e, eye, e.capacity + kEyeFadeExtraSections);
  ASSERT_GT(seen.count, e.sectionCount);
  EXPECT_LE(seen.count, e.sectionCount + kEyeFadeExtraSections);
  // The trail's own sections are all there, in order, the added ones
  // between them on the same line.
  EXPECT_EQ(seen.Section(0)[2].x, e.Section(0)[2].x);
  EXPECT_EQ(seen.Section(seen.count - 1)[2].x, e.Section(e.sectionCount - 1)[2].x);
  float nearest = 1e9f;
  for (int k = 0; k < seen.count; ++k) {
    const Vector3 c = seen.Centre(k);
    EXPECT_NEAR(c.y, 100.0f, 1e-3f);
    EXPECT_NEAR(c.z, 0.0f, 1e-3f);
    if (k > 0) {
      EXPECT_LT(c.x, seen.Centre(k - 1).x) << "newest first, as the trail";
      // Within the fade zone no step is longer than the fade step.
      if (Distance(c, eye) < kEyeFadeFar && Distance(seen.Centre(k - 1), eye) < kEyeFadeFar) {
        EXPECT_LE(seen.Centre(k - 1).x - c.x, kEyeFadeStep + 1e-2f);
      }
    }
    const float d = Distance(c, eye);
    const uint32_t alpha = seen.Section(k)[0].colour >> 24;
    for (int i = 1; i < 4; ++i) EXPECT_EQ(seen.Section(k)[i].colour >> 24, alpha);
    if (d < kEyeFadeNear) {
      EXPECT_EQ(alpha, 0u) << "at " << d << " from the eye";
    } else if (d < kEyeFadeFar) {
      EXPECT_LT(alpha, 0xFFu * (d - kEyeFadeNear) / (kEyeFadeFar - kEyeFadeNear) + 2) << d;
    }
    nearest = std::min(nearest, d);
  }
  EXPECT_LT(nearest, kEyeFadeNear) << "the part beside the eye is drawn, unseen";
  // The ends of the piece, 150 from the eye, keep their alpha.
  for (int k = 0; k < seen.count; ++k)
    for (int j = 0; j < e.sectionCount; ++j)
      if (e.Section(j)[2].x == seen.Section(k)[2].x && (j == piece || j == piece + 1)) {
        EXPECT_EQ(seen.Section(k)[0].colour, e.Section(j)[0].colour) << j;
      }
}

TEST_F(TrailSeenTest, TheAddedSectionsStayWithinTheirRoom) {
  // A zig-zag of long pieces round the eye: every piece passes it.
  TrailEmitter& e = Emitter(10);
  for (int k = 0; k < 40; ++k)
    Add(e, 1000u + 20u * k, (k & 1) ? 80.0f : -80.0f, 100, 0.5f * k);
  e.Draw(nullptr, 1800);
  ASSERT_GT(e.sectionCount, 30);
  const Vector3 eye{0, 100, 10};
  for (int room : {e.capacity + kEyeFadeExtraSections, e.sectionCount + 3, e.sectionCount}) {
    const Seen seen = SeenFrom(e, eye, room);
    EXPECT_LE(seen.count, room);
    // The trail's own sections come first in the room.
    EXPECT_GE(seen.count, e.sectionCount);
    EXPECT_EQ(seen.Section(seen.count - 1)[0].z, e.Section(e.sectionCount - 1)[0].z);
  }
}

}  // namespace
