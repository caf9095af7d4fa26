// The cuts of class-7 squares: every shape must tile its unit square once
// with one winding, split it where the shape says, and soften the cut with
// an overlay over both sides of the line.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "world/terrain_leaf.h"

namespace {

struct P2 {
  double x, z;
};

// Positions of the vertex codes: the corners, then the plan's midpoints.
std::array<P2, 8> Positions(const LeafCutPlan& plan) {
  std::array<P2, 8> p{};
  p[kLeafLL] = {0, 0};
  p[kLeafHL] = {1, 0};
  p[kLeafLH] = {0, 1};
  p[kLeafHH] = {1, 1};
  for (int n = 0; n < plan.newCount; ++n) {
    const P2 a = p[plan.midpoint[n][0]], b = p[plan.midpoint[n][1]];
    p[kLeafN1 + n] = {(a.x + b.x) / 2, (a.z + b.z) / 2};
  }
  return p;
}

using Tri = std::array<P2, 3>;

std::vector<Tri> Triangles(const std::array<P2, 8>& pos, const uint8_t (*tris)[3], int count,
                           int newCount) {
  std::vector<Tri> out;
  for (int n = 0; n < count; ++n) {
    for (int c = 0; c < 3; ++c) EXPECT_LT(tris[n][c], 4 + newCount) << "refers to a point not made";
    out.push_back({pos[tris[n][0]], pos[tris[n][1]], pos[tris[n][2]]});
  }
  return out;
}

// Twice the signed area in the x-z plane; the patch fans wind negative.
double Cross(const Tri& t) {
  return (t[1].x - t[0].x) * (t[2].z - t[0].z) - (t[1].z - t[0].z) * (t[2].x - t[0].x);
}

bool Inside(const Tri& t, P2 s) {
  auto edge = [&](P2 a, P2 b) { return (b.x - a.x) * (s.z - a.z) - (b.z - a.z) * (s.x - a.x); };
  const double e0 = edge(t[0], t[1]), e1 = edge(t[1], t[2]), e2 = edge(t[2], t[0]);
  return (e0 < 0 && e1 < 0 && e2 < 0) || (e0 > 0 && e1 > 0 && e2 > 0);
}

int Cover(const std::vector<Tri>& tris, P2 s) {
  int n = 0;
  for (const Tri& t : tris) n += Inside(t, s);
  return n;
}

// Sample points off every edge the tables can have (offsets avoid the
// lines x, z, x +- z at multiples of 1/2).
constexpr int kSamples = 48;
P2 Sample(int a, int b) { return {(a + 0.37) / kSamples, (b + 0.61) / kSamples}; }

struct CutCase {
  int shape;
  bool flip;
  // True on the part that the cut takes off (the smaller part; either part
  // for the halving shapes).
  std::function<bool(double, double)> cutOff;
  std::vector<uint8_t> cutCorners;  // corners inside that part
};

std::vector<CutCase> Cases() {
  auto cornerLH = [](double x, double z) { return z - x > 0.5; };
  auto cornerLL = [](double x, double z) { return x + z < 0.5; };
  auto halfZ = [](double, double z) { return z > 0.5; };
  auto halfX = [](double x, double) { return x < 0.5; };
  auto cornerHL = [](double x, double z) { return x - z > 0.5; };
  auto cornerHH = [](double x, double z) { return x + z > 1.5; };
  auto llAndHh = [](double x, double z) { return x + z < 0.5 || x + z > 1.5; };
  auto lhAndHl = [](double x, double z) { return std::abs(z - x) > 0.5; };
  std::vector<CutCase> cases;
  for (bool flip : {false, true}) {
    cases.push_back({1, flip, cornerLH, {kLeafLH}});
    cases.push_back({2, flip, halfZ, {kLeafLH, kLeafHH}});
    cases.push_back({3, flip, cornerLL, {kLeafLL}});
    cases.push_back({4, flip, halfX, {kLeafLL, kLeafLH}});
    cases.push_back({5, flip, cornerHL, {kLeafHL}});
    cases.push_back({6, flip, cornerHH, {kLeafHH}});
  }
  cases.push_back({7, false, llAndHh, {kLeafLL, kLeafHH}});
  cases.push_back({7, true, lhAndHl, {kLeafLH, kLeafHL}});
  return cases;
}

class LeafCutTable : public ::testing::TestWithParam<CutCase> {};

TEST_P(LeafCutTable, SidesTileTheSquareOnceWithOneWindingAlongTheShapesLine) {
  const CutCase& c = GetParam();
  const LeafCutPlan* plan = FindLeafCutPlan(c.shape, c.flip);
  ASSERT_NE(plan, nullptr);
  ASSERT_EQ(plan->newCount, c.shape == 7 ? 4 : 2);
  const auto pos = Positions(*plan);
  const auto sideA = Triangles(pos, plan->sideA, plan->sideACount, plan->newCount);
  const auto sideB = Triangles(pos, plan->sideB, plan->sideBCount, plan->newCount);

  double area = 0;
  for (const auto* side : {&sideA, &sideB}) {
    for (const Tri& t : *side) {
      EXPECT_LT(Cross(t), 0.0) << "winding differs from the fans";
      area += -Cross(t) / 2;
    }
  }
  EXPECT_NEAR(area, 1.0, 1e-12);

  // Every sample lies in exactly one triangle, and the part it lies in is
  // the one the shape's line puts it in.
  int onCutOffSideA = 0, onCutOffSideB = 0, total = 0;
  for (int a = 0; a < kSamples; ++a) {
    for (int b = 0; b < kSamples; ++b) {
      const P2 s = Sample(a, b);
      const int inA = Cover(sideA, s), inB = Cover(sideB, s);
      ASSERT_EQ(inA + inB, 1) << "sample (" << s.x << ", " << s.z << ")";
      if (c.cutOff(s.x, s.z)) {
        onCutOffSideA += inA;
        onCutOffSideB += inB;
        ++total;
      }
    }
  }
  ASSERT_GT(total, 0);
  EXPECT_TRUE(onCutOffSideA == total || onCutOffSideB == total)
      << "the cut-off part is split between the sides: " << onCutOffSideA << " / "
      << onCutOffSideB;
  // Recheck the rest now that the cut-off side is known.
  const auto& rest = onCutOffSideA == total ? sideB : sideA;
  for (int a = 0; a < kSamples; ++a) {
    for (int b = 0; b < kSamples; ++b) {
      const P2 s = Sample(a, b);
      if (!c.cutOff(s.x, s.z)) {
        ASSERT_EQ(Cover(rest, s), 1);
      }
    }
  }

  // The new points copy their values from K, a corner of the class-7 part:
  // LB without the flip, LA with it (the lists swap).
  const uint8_t key = plan->keyCorner[c.flip ? 1 : 0];
  auto uses = [&](const uint8_t (*tris)[3], int count, uint8_t v) {
    for (int n = 0; n < count; ++n) {
      if (tris[n][0] == v || tris[n][1] == v || tris[n][2] == v) return true;
    }
    return false;
  };
  const bool inA = uses(plan->sideA, plan->sideACount, key);
  const bool inB = uses(plan->sideB, plan->sideBCount, key);
  EXPECT_NE(inA, inB) << "K must belong to one side only";
  EXPECT_EQ(inA, c.flip) << "K must lie on the class-7 side";
}

TEST_P(LeafCutTable, OverlayCoversBothSidesOfTheCutOnceWithOneWinding) {
  const CutCase& c = GetParam();
  const LeafCutPlan* plan = FindLeafCutPlan(c.shape, c.flip);
  ASSERT_NE(plan, nullptr);
  const auto pos = Positions(*plan);
  const auto overlay = Triangles(pos, plan->overlay, plan->overlayCount, plan->newCount);
  for (const Tri& t : overlay) EXPECT_LT(Cross(t), 0.0);

  // Near the line (within two samples) the overlay must be there; nowhere
  // may it lie twice.
  const double margin = 2.0 / kSamples;
  for (int a = 0; a < kSamples; ++a) {
    for (int b = 0; b < kSamples; ++b) {
      const P2 s = Sample(a, b);
      const int n = Cover(overlay, s);
      ASSERT_LE(n, 1);
      bool nearCut = false;
      const bool side = c.cutOff(s.x, s.z);
      for (double dx : {-margin, 0.0, margin}) {
        for (double dz : {-margin, 0.0, margin}) {
          const double x = s.x + dx, z = s.z + dz;
          if (x > 0 && x < 1 && z > 0 && z < 1 && c.cutOff(x, z) != side) nearCut = true;
        }
      }
      if (nearCut) {
        EXPECT_EQ(n, 1) << "no overlay at (" << s.x << ", " << s.z << ")";
      }
    }
  }
  // The halving shapes and shape 7 soften the whole square, the corner
  // shapes the half of it that holds the cut.
  const bool whole = c.shape == 2 || c.shape == 4 || c.shape == 7;
  double area = 0;
  for (const Tri& t : overlay) area += -Cross(t) / 2;
  EXPECT_NEAR(area, whole ? 1.0 : 0.5, 1e-12);
}

std::string CaseName(const ::testing::TestParamInfo<CutCase>& info) {
  return "Shape" + std::to_string(info.param.shape) + (info.param.flip ? "Flip" : "");
}

INSTANTIATE_TEST_SUITE_P(AllShapes, LeafCutTable, ::testing::ValuesIn(Cases()), CaseName);

TEST(LeafSquare, TextureWordFieldsAndOtherShapes) {
  // class 7, blend class 2, edge shape 13 (cut 5 with the flip), mode 2
  const LeafSquareInfo info = DecodeLeafSquare(0x2D270u | 0xF0000000u);
  EXPECT_EQ(info.terrainClass, 7);
  EXPECT_EQ(info.blendClass, 2);
  EXPECT_EQ(info.shape, 5);
  EXPECT_TRUE(info.flip);
  EXPECT_EQ(info.mode, 2);
  // Shape 0 (plain blend) and shape 0 with the flip (the strip between two
  // water neighbours) have no cut.
  EXPECT_EQ(FindLeafCutPlan(0, false), nullptr);
  EXPECT_EQ(FindLeafCutPlan(0, true), nullptr);
  EXPECT_NE(FindLeafCutPlan(7, true), FindLeafCutPlan(7, false));
  EXPECT_EQ(FindLeafCutPlan(3, true), FindLeafCutPlan(3, false));
  // Classes past 7 have no lists of their own.
  EXPECT_EQ(LeafClassList(7), 42);
  EXPECT_EQ(LeafClassList(12), 42);
}

}  // namespace
