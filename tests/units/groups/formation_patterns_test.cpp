// Formation patterns: the members' offsets in each pattern, the rounds of
// patterns and spread, and a call with no member.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/sys/random.h"
#include "units/formation_patterns.h"
#include "units/scene_unit.h"
#include "world/terrain_engine.h"

namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;
constexpr float s = kPatternSpacing;

class FormationPatternsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFormationPatterns();
    plat::SeedRand(1);
  }
  void TearDown() override { ResetFormationPatterns(); }
  // One call of pattern shape for n units at (x, z), spread off and the frame
  // at angle 0: then w = r = (1, 0, 0) and q = 0, so a member's target x is
  // x + R + W and its height is the draw g in [0, 1].
  std::vector<SceneUnit> Arrange(int shape, int n, float x = 100, float z = -200) {
    gPatternShape = shape;
    gPatternCallCount = 1;
    gPatternSpread = 0;
    gPatternAngleA = gPatternAngleB = 0;
    std::vector<SceneUnit> units(static_cast<size_t>(n));
    std::vector<SceneUnit*> pointers;
    for (SceneUnit& u : units) pointers.push_back(&u);
    ArrangeFormationTargets(x, 12345, z, pointers.data(), n);
    EXPECT_EQ(gPatternShape, shape) << "no pattern change within the first ten calls";
    return units;
  }
};

TEST_F(FormationPatternsTest, EachPatternPlacesItsMembersAlongTheFrame) {
  const float circle = 6 * s / kTwoPi;   // (n + 2) s / 2 pi for four members
  const float arcs = 13 * s / kTwoPi;    // pattern 3
  const float k3 = kTwoPi / 12;
  struct Case {
    const char* what;
    int shape, n;
    std::vector<float> expected;  // R + W of each member
  } cases[] = {
      {"two columns", 0, 4, {1000, 1050, 1100, -1050}},
      {"triangle of six", 1, 6, {0, 50, 100, 0.866f * 50 + 75, 0.866f * 100 + 50, 0.866f * 50 + 25}},
      {"triangle of two: both left over", 1, 2, {-s, -2 * s}},
      {"circle", 2, 4,
       {circle, circle * (std::cos(kTwoPi * 0.75f) + std::sin(kTwoPi * 0.75f)), -circle,
        circle * (std::cos(kTwoPi * 0.25f) + std::sin(kTwoPi * 0.25f))}},
      {"one arc of five", 3, 5,
       {arcs, arcs * (std::cos(-k3) + std::sin(-k3)), arcs * (std::cos(-2 * k3) + std::sin(-2 * k3)),
        arcs * (std::cos(-3 * k3) + std::sin(-3 * k3)), arcs * (std::cos(-4 * k3) + std::sin(-4 * k3))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<SceneUnit> units = Arrange(c.shape, c.n);
    for (int i = 0; i < c.n; ++i) {
      EXPECT_NEAR(units[i].targetPoint.x - 100, c.expected[i], 0.1) << "member " << i;
      EXPECT_NEAR(units[i].targetPoint.z, -200, 0.1) << "no jitter with the spread off";
      EXPECT_GE(units[i].targetPoint.y, -0.1f) << "the draw's height band is [0, 1]";
      EXPECT_LE(units[i].targetPoint.y, 1.1f);
    }
  }
}

TEST_F(FormationPatternsTest, ArcsBeyondTheFirstCircleTheAimPoint) {
  // Twelve members: arcs 0, 1, 2; the outer centres lie on a circle of radius
  // Y round the aim point, so their members are further out than arc 0's.
  const std::vector<SceneUnit> units = Arrange(3, 12, 0, 0);
  const float l = 13 * s / kTwoPi, y = l * ((3 + 2) * 0.6f + 15);
  for (int i = 0; i < 12; ++i) {
    const float d = std::fabs(units[i].targetPoint.x);
    if (i < 5) EXPECT_LE(d, 2 * l + 0.1f) << i;
    else EXPECT_GE(d, y - 2 * l - 0.1f) << i;
  }
}

TEST_F(FormationPatternsTest, NoMembersStillAdvancesTheStateAndDrawsThreeNumbers) {
  plat::SeedRand(9);
  for (int i = 0; i < 3; ++i) plat::Rand();
  const int fourth = plat::Rand();
  plat::SeedRand(9);
  ArrangeFormationTargets(0, 0, 0, nullptr, 0);
  EXPECT_EQ(gPatternCallCount, 1);
  EXPECT_GT(gPatternAngleA, 0.0f) << "the frame still turns";
  EXPECT_EQ(plat::Rand(), fourth);
  SceneUnit u;
  u.targetPoint = {1, 2, 3};
  SceneUnit* list[] = {&u};
  ArrangeFormationTargets(0, 0, 0, list, 0);
  EXPECT_EQ(u.targetPoint.x, 1) << "nothing written";
}

TEST_F(FormationPatternsTest, PatternsAndSpreadChangeInRounds) {
  auto call = [] { ArrangeFormationTargets(0, 0, 0, nullptr, 0); };
  for (int i = 0; i < 9; ++i) call();
  EXPECT_EQ(gPatternSpread, 1);
  call();  // the tenth flips the spread
  EXPECT_EQ(gPatternSpread, 0);
  EXPECT_EQ(gPatternShape, 3);
  call();  // the eleventh moves on: 3 wraps to 0, one round done
  EXPECT_EQ(gPatternShape, 0);
  EXPECT_EQ(gPatternCallCount, 1);
  EXPECT_EQ(gPatternCycles, 1);
  for (int i = 0; i < 9; ++i) call();
  EXPECT_EQ(gPatternSpread, 1) << "flipped back at the next tenth";
  call();
  EXPECT_EQ(gPatternShape, 1);
  // Rounds end at the changes 1, 5, 9, ...; the sixth round's end (change
  // 21) switches the spread off and starts counting rounds again.
  for (int change = 3; change <= 20; ++change)
    for (int i = 0; i < 10; ++i) call();
  EXPECT_EQ(gPatternCycles, 5);
  for (int i = 0; i < 9; ++i) call();
  EXPECT_EQ(gPatternSpread, 0) << "the 21st flip";
  gPatternSpread = 1;  // the switch-off shows only on a spread that is on
  call();
  EXPECT_EQ(gPatternShape, 0);
  EXPECT_EQ(gPatternCycles, 0);
  EXPECT_EQ(gPatternSpread, 0);
}

TEST_F(FormationPatternsTest, SpreadJittersAroundTheAimAndLiftsIntoTheBand) {
  gFormationSpreadHeight = 9000;
  SceneUnit u;
  u.speed = 100;
  SceneUnit* list[] = {&u};
  gPatternShape = 0;  // member 0 of the columns sits 1000 along w
  float lowest = 1e9f, highest = -1e9f;
  for (int i = 0; i < 200; ++i) {
    gPatternCallCount = 1;
    gPatternSpread = 1;
    ArrangeFormationTargets(0, 0, 0, list, 1);
    lowest = std::min(lowest, u.targetPoint.y);
    highest = std::max(highest, u.targetPoint.y);
    EXPECT_LE(std::hypot(u.targetPoint.x, u.targetPoint.z), 1000 + 150) << i;
  }
  EXPECT_GT(highest - lowest, 3000) << "heights spread over the band";
}

}  // namespace
