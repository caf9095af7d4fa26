// Strip segments, hedges, fire walls, the fire clock and the pick box.
#include <gtest/gtest.h>

#include <cmath>

#include "world/map_object_geometry.h"

namespace {

float Distance(const StripVertex& a, const StripVertex& b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

TEST(StripGeometry, StraightChainIsFortyWideWithSquareEnds) {
  StripSegment s;
  const Vector3 a{0, 5, 0}, b{100, 7, 0}, f{200, 7, 0};
  ASSERT_TRUE(BuildStripSegment(nullptr, a, b, &f, 40.0f, {}, &s));
  EXPECT_EQ(s.vertexCount, 8);
  EXPECT_EQ(s.indexCount, 18);
  EXPECT_FLOAT_EQ(s.repeats, 6.0f);
  EXPECT_NEAR(Distance(s.vertices[0], s.vertices[3]), 40.0f, 1e-4);
  EXPECT_NEAR(Distance(s.vertices[4], s.vertices[7]), 40.0f, 1e-4);
  // Left is (-dz, dx): +z for a road heading +x.
  EXPECT_NEAR(s.vertices[0].z, 20.0f, 1e-4);
  EXPECT_NEAR(s.vertices[1].z, 10.0f, 1e-4);
  EXPECT_NEAR(s.vertices[3].z, -20.0f, 1e-4);
  EXPECT_FLOAT_EQ(s.vertices[0].y, 5.0f);
  EXPECT_FLOAT_EQ(s.vertices[4].y, 7.0f);
  const float v[4] = {0, 0.25f, 0.75f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(s.vertices[i].v3, v[i]);
    EXPECT_FLOAT_EQ(s.vertices[i].u3, 0.0f);
    EXPECT_FLOAT_EQ(s.vertices[4 + i].u3, 6.0f);
  }
  const uint16_t bands[18] = {1, 5, 6, 1, 6, 2, 0, 4, 5, 0, 5, 1, 2, 6, 7, 2, 7, 3};
  for (int i = 0; i < 18; ++i) EXPECT_EQ(s.indices[i], bands[i]) << i;
}

TEST(StripGeometry, SegmentsShareTheirCornersAtABend) {
  const Vector3 p{0, 0, 0}, a{100, 0, 0}, b{100, 0, -100}, f{200, 0, -100};
  StripSegment first, second;
  ASSERT_TRUE(BuildStripSegment(nullptr, p, a, &b, 40.0f, {}, &first));
  ASSERT_TRUE(BuildStripSegment(&p, a, b, &f, 40.0f, {}, &second));
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(first.vertices[4 + i].x, second.vertices[i].x, 1e-4) << i;
    EXPECT_NEAR(first.vertices[4 + i].z, second.vertices[i].z, 1e-4) << i;
  }
  // At a right angle the corner moves out along the bisector by 40 / |n|.
  EXPECT_NEAR(std::hypot(second.vertices[0].x - a.x, second.vertices[0].z - a.z),
              40.0f / std::sqrt(2.0f), 1e-3);
}

TEST(StripGeometry, CornersKeepTheirSidesAtBendsAndHairpins) {
  // Segment a -> b along +x, with its neighbours p before a and f after b.
  // Each end's corners lie left (0, 1 and 4, 5) and right (2, 3 and 6, 7) of
  // the segment; an end without a mitre is square to it, 20 to each side.
  struct Case {
    const char* what;
    Vector3 p, f;
    bool squareAtA, squareAtB;
  } cases[] = {
      {"straight", {-100, 0, 0}, {200, 0, 0}, true, true},
      {"right angle at b", {-100, 0, 0}, {100, 0, 100}, true, false},
      {"hairpin at b", {-100, 0, 0}, {0, 0, 0}, true, true},
      {"hairpin at b, shorter way back", {-100, 0, 0}, {60, 0, 0}, true, true},
      {"hairpin at a", {200, 0, 0}, {200, 0, 0}, true, true},
      {"hairpins at both ends", {50, 0, 0}, {30, 0, 0}, true, true},
  };
  const Vector3 a{0, 0, 0}, b{100, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StripSegment s;
    ASSERT_TRUE(BuildStripSegment(&c.p, a, b, &c.f, 40.0f, {}, &s));
    for (int i = 0; i < 8; ++i) {
      // Left of +x is +z.
      const float side = s.vertices[i].z;
      if (i % 4 < 2)
        EXPECT_GT(side, 0.0f) << "corner " << i << " left";
      else
        EXPECT_LT(side, 0.0f) << "corner " << i << " right";
    }
    if (c.squareAtA) {
      EXPECT_NEAR(s.vertices[0].x, 0.0f, 1e-4);
      EXPECT_NEAR(s.vertices[0].z, 20.0f, 1e-4);
      EXPECT_NEAR(s.vertices[3].z, -20.0f, 1e-4);
    }
    if (c.squareAtB) {
      EXPECT_NEAR(s.vertices[4].x, 100.0f, 1e-4);
      EXPECT_NEAR(s.vertices[4].z, 20.0f, 1e-4);
      EXPECT_NEAR(s.vertices[7].z, -20.0f, 1e-4);
    }
    // No band is twisted: every strip triangle winds the same way.
    for (int t = 0; t < StripSegment::kCrossIndices; t += 3) {
      const StripVertex &v0 = s.vertices[s.indices[t]], &v1 = s.vertices[s.indices[t + 1]],
                        &v2 = s.vertices[s.indices[t + 2]];
      EXPECT_LT((v1.x - v0.x) * (v2.z - v0.z) - (v1.z - v0.z) * (v2.x - v0.x), 0.0f) << t;
    }
  }
  // The next segment back from a hairpin starts square to its own way, on
  // the first one's end: its left corner is the first one's right corner.
  StripSegment first, back;
  const Vector3 p{-100, 0, 0}, f{0, 0, 0}, g{-100, 0, 0};
  ASSERT_TRUE(BuildStripSegment(&p, a, b, &f, 40.0f, {}, &first));
  ASSERT_TRUE(BuildStripSegment(&a, b, f, &g, 40.0f, {}, &back));
  EXPECT_NEAR(back.vertices[0].x, first.vertices[7].x, 1e-4);
  EXPECT_NEAR(back.vertices[0].z, first.vertices[7].z, 1e-4);
  EXPECT_NEAR(back.vertices[3].z, first.vertices[4].z, 1e-4);
}

TEST(StripGeometry, HedgesAndPostsByLength) {
  struct Case {
    float length;
    float repeats;
    int quadsPerEdge;  // the long quad plus posts
  } cases[] = {{35, 2, 1}, {100, 6, 3}, {19.9f, 1, 1}, {200, 11, 5}};
  for (const Case& c : cases) {
    StripSegment s;
    ASSERT_TRUE(BuildStripSegment(nullptr, {0, 0, 0}, {c.length, 0, 0}, nullptr, 40, {}, &s));
    EXPECT_FLOAT_EQ(s.repeats, c.repeats) << c.length;
    EXPECT_EQ(s.hedgeVertexCount, 8 * c.quadsPerEdge) << c.length;
    EXPECT_EQ(s.hedgeIndexCount, 24 * c.quadsPerEdge) << c.length;
  }
  // Segment of 100: posts at k = 2 and 4, centred at (k + 0.5) / 6 of the edge, 10 wide.
  StripSegment s;
  BuildStripSegment(nullptr, {0, 0, 0}, {100, 0, 0}, nullptr, 40, {}, &s);
  const HedgeVertex* post = s.hedgeVertices + 4;
  EXPECT_NEAR((post[0].x + post[1].x) / 2, 100 * 2.5f / 6, 1e-3);
  EXPECT_NEAR(std::hypot(post[0].x - post[1].x, post[0].z - post[1].z), 10.0f, 1e-4);
  EXPECT_FLOAT_EQ(post[2].y - post[0].y, 10.0f);
  // Both windings of each quad.
  const uint16_t quad[12] = {0, 2, 3, 0, 3, 1, 0, 3, 2, 0, 1, 3};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(s.hedgeIndices[12 + i], 4 + quad[i]);
}

TEST(StripGeometry, LongSegmentsStayInsideTheirRoomAndDegenerateOnesBuildNothing) {
  StripSegment s;
  ASSERT_TRUE(BuildStripSegment(nullptr, {0, 0, 0}, {5000, 0, 0}, nullptr, 40, {}, &s));
  EXPECT_LE(s.hedgeVertexCount, 4 * StripSegment::kHedgeQuadRoom);
  EXPECT_LE(s.hedgeIndexCount, 12 * StripSegment::kHedgeQuadRoom);
  EXPECT_FALSE(BuildStripSegment(nullptr, {3, 0, 4}, {3, 9, 4}, nullptr, 40, {}, &s));
  // A chain that turns straight back keeps a square end instead of dividing by zero.
  const Vector3 p{100, 0, 0};
  ASSERT_TRUE(BuildStripSegment(&p, {0, 0, 0}, {100, 0, 0}, nullptr, 40, {}, &s));
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(std::isfinite(s.vertices[i].x) && std::isfinite(s.vertices[i].z));
  EXPECT_NEAR(Distance(s.vertices[0], s.vertices[3]), 40.0f, 1e-4);
}

TEST(StripGeometry, GroundPatchStaysInsideItsRoomAndSkipsCornersOutOfReach) {
  // Small cells, a long diagonal segment: far more cells than the room holds.
  const GridCornerLookup flat = [](int column, int row, StripVertex* out) {
    *out = {};
    out->x = column * 5.0f, out->z = -row * 5.0f, out->ny = 1;
    return true;
  };
  StripSegment s;
  ASSERT_TRUE(BuildStripSegment(nullptr, {10, 0, -10}, {3000, 0, -2500}, nullptr, 5.0f, {}, &s, &flat));
  EXPECT_LE(s.vertexCount, StripSegment::kVertexRoom);
  EXPECT_LE(s.indexCount, StripSegment::kIndexRoom);
  EXPECT_GT(s.indexCount, StripSegment::kCrossIndices);
  for (int i = 0; i < s.indexCount; ++i) ASSERT_LT(s.indices[i], s.vertexCount) << i;
  // The corners come without normals: every patch vertex faces up.
  const GridCornerLookup bare = [](int column, int row, StripVertex* out) {
    *out = {};
    out->x = column * 40.0f, out->z = -row * 40.0f;
    return true;
  };
  ASSERT_TRUE(BuildStripSegment(nullptr, {10, 0, -10}, {300, 0, -250}, nullptr, 40.0f, {}, &s, &bare));
  ASSERT_GT(s.vertexCount, 8);
  for (int i = 0; i < s.vertexCount; ++i) ASSERT_FLOAT_EQ(s.vertices[i].ny, 1.0f) << i;
  // No corner at hand: the strip alone.
  const GridCornerLookup none = [](int, int, StripVertex*) { return false; };
  ASSERT_TRUE(BuildStripSegment(nullptr, {10, 0, -10}, {300, 0, -250}, nullptr, 40.0f, {}, &s, &none));
  EXPECT_EQ(s.indexCount, StripSegment::kCrossIndices);
}

// Flat ground of 40-unit cells, every corner at hand.
bool FlatCorner(int column, int row, StripVertex* out) {
  *out = {};
  out->x = static_cast<float>(column) * 40.0f, out->z = -static_cast<float>(row) * 40.0f;
  out->ny = 1, out->colour = 0xFFFFFFFF;
  return true;
}

bool InTriangle(float x, float z, const StripVertex& a, const StripVertex& b, const StripVertex& c) {
  const auto side = [x, z](const StripVertex& p, const StripVertex& q) {
    return (q.x - p.x) * (z - p.z) - (q.z - p.z) * (x - p.x);
  };
  const float s0 = side(a, b), s1 = side(b, c), s2 = side(c, a);
  constexpr float e = 1e-3f;
  return (s0 >= -e && s1 >= -e && s2 >= -e) || (s0 <= e && s1 <= e && s2 <= e);
}

// Whether (x, z) lies on the segment's strip (its four outer corners) or on
// one of its ground patch triangles.
bool Covers(const StripSegment& s, float x, float z) {
  const StripVertex* v = s.vertices;
  if (InTriangle(x, z, v[0], v[4], v[7]) || InTriangle(x, z, v[0], v[7], v[3])) return true;
  for (int i = StripSegment::kCrossIndices; i + 2 < s.indexCount; i += 3)
    if (InTriangle(x, z, v[s.indices[i]], v[s.indices[i + 1]], v[s.indices[i + 2]])) return true;
  return false;
}

// How many patch triangles of the segment have corners at both points.
int PatchTrianglesWith(const StripSegment& s, float x0, float z0, float x1, float z1) {
  const auto at = [&s](int i, float x, float z) {
    return std::fabs(s.vertices[i].x - x) < 1e-3f && std::fabs(s.vertices[i].z - z) < 1e-3f;
  };
  int found = 0;
  for (int i = StripSegment::kCrossIndices; i + 2 < s.indexCount; i += 3) {
    bool first = false, second = false;
    for (int k = 0; k < 3; ++k) {
      first = first || at(s.indices[i + k], x0, z0);
      second = second || at(s.indices[i + k], x1, z1);
    }
    found += first && second;
  }
  return found;
}

TEST(StripGeometry, PatchesCloseTheJointWhereTwoSegmentsMeet) {
  const GridCornerLookup flat = FlatCorner;
  // Chains P, A, B, F, G: the joint at B, the cell checked is the one that
  // holds B's corner on the outside of the turn.
  struct Case {
    const char* what;
    Vector3 p, a, b, f, g;
    bool leftOutside;  // the turn is away from the left edge
  } cases[] = {
      {"right angle to the right", {-95, 0, -215}, {105, 0, -215}, {305, 0, -215}, {305, 0, -415},
       {305, 0, -615}, true},
      {"right angle to the left", {-95, 0, -215}, {105, 0, -215}, {305, 0, -215}, {305, 0, -15},
       {305, 0, 185}, false},
      {"slanting turn to the left", {-95, 0, -255}, {105, 0, -215}, {305, 0, -175}, {265, 0, 25},
       {225, 0, 225}, false},
      {"slanting turn to the right", {-95, 0, -175}, {105, 0, -215}, {305, 0, -255}, {345, 0, -455},
       {385, 0, -655}, true},
  };
  for (const Case& c : cases) {
    StripSegment first, second;
    ASSERT_TRUE(BuildStripSegment(&c.p, c.a, c.b, &c.f, 40.0f, {}, &first, &flat, &c.g)) << c.what;
    ASSERT_TRUE(BuildStripSegment(&c.a, c.b, c.f, &c.g, 40.0f, {}, &second, &flat)) << c.what;
    for (int i = StripSegment::kCrossIndices; i < first.indexCount; ++i)
      ASSERT_LT(first.indices[i], first.vertexCount) << c.what;
    // B's corner on the outside of the turn, and the cell around it.
    const StripVertex& corner = first.vertices[c.leftOutside ? 4 : 7];
    const float x0 = std::floor(corner.x / 40.0f) * 40.0f;
    const float z0 = -std::floor(-corner.z / 40.0f) * 40.0f - 40.0f;
    int gaps = 0;
    for (int i = 1; i < 40; i += 2)
      for (int k = 1; k < 40; k += 2) {
        const float x = x0 + static_cast<float>(i), z = z0 + static_cast<float>(k);
        if (!Covers(first, x, z) && !Covers(second, x, z)) ++gaps;
      }
    EXPECT_EQ(gaps, 0) << c.what << ": ground left open in B's cell";
  }
}

TEST(StripGeometry, PatchGivesUpItsLastFanTriangleInsideATurn) {
  // Heading +x and slightly +z, then turning left: the left edge lies inside
  // the turn, where the next segment's patch covers the ground beyond B.
  const GridCornerLookup flat = FlatCorner;
  const Vector3 p{-95, 0, -255}, a{105, 0, -215}, b{305, 0, -175}, f{265, 0, 25}, g{225, 0, 225};
  StripSegment joined, ending;
  ASSERT_TRUE(BuildStripSegment(&p, a, b, &f, 40.0f, {}, &joined, &flat, &g));
  // The same segment where the chain ends after f: the code is 0, no rule for the left edge.
  ASSERT_TRUE(BuildStripSegment(&p, a, b, &f, 40.0f, {}, &ending, &flat));
  const StripVertex& bLeft = joined.vertices[4];
  // The outer corner of B's cell: on its smaller-x line (the walk heads
  // toward larger z) and its larger-z boundary (toward larger x).
  const float cx = std::floor(bLeft.x / 40.0f) * 40.0f;
  const float cz = -std::floor(-bLeft.z / 40.0f) * 40.0f;
  EXPECT_EQ(PatchTrianglesWith(ending, bLeft.x, bLeft.z, cx, cz), 1);
  EXPECT_EQ(PatchTrianglesWith(joined, bLeft.x, bLeft.z, cx, cz), 0);
  // The right edge lies outside the turn: it adds a cell corner and a
  // triangle, as many indices as the left edge gave up.
  EXPECT_EQ(joined.vertexCount, ending.vertexCount + 1);
  EXPECT_EQ(joined.indexCount, ending.indexCount);
}

TEST(StripGeometry, TerrainPairsExtrapolateFromTheReference) {
  StripSegment s;
  // The detail texture once per four cells, as the terrain repeats it.
  TerrainPairs r{40, -40, 1.0f, 2.0f, 0.5f, 0.25f, 0.25f};
  BuildStripSegment(nullptr, {40, 0, -40}, {140, 0, -40}, nullptr, 40, r, &s);
  const StripVertex& v = s.vertices[0];  // (40, -20)
  EXPECT_NEAR(v.u1, 1.0f, 1e-5);
  EXPECT_NEAR(v.v1, 2.0f + 20.0f * 0.25f / 40.0f, 1e-5) << "v grows with z, as on the terrain";
  EXPECT_NEAR(s.vertices[4].u1, 1.0f + 100.0f * 0.25f / 40.0f, 1e-5);
  EXPECT_NEAR(v.v2, 0.25f - 20.0f / (64 * 40.0f), 1e-6);
}

TEST(FireWall, PairsBetweenTheMidpoints) {
  FireWall w;
  const Vector3 n{500, 3, -500}, p{400, 0, -500}, q{600, 0, -500};
  BuildFireWall(n, &p, &q, [](float, float) { return 1.0f; }, &w);
  ASSERT_EQ(w.vertexCount, 10);
  EXPECT_EQ(w.indexCount, 48);
  const float along[5] = {-50, -29.5f, 0, 20.5f, 50};
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(w.vertices[2 * i].x, along[i], 1e-3) << i;
    EXPECT_FLOAT_EQ(w.vertices[2 * i].tu, static_cast<float>(i));
    EXPECT_FLOAT_EQ(w.vertices[2 * i].tv, 0.95f);
    EXPECT_FLOAT_EQ(w.vertices[2 * i + 1].y - w.vertices[2 * i].y, 25.0f);
  }
  EXPECT_FLOAT_EQ(w.vertices[4].y, 3.0f) << "the node keeps its own height";
  EXPECT_FLOAT_EQ(w.vertices[0].y, 1.0f) << "the others stand on the terrain";

  BuildFireWall(n, nullptr, nullptr, [](float, float) { return 0.0f; }, &w);
  EXPECT_EQ(w.vertexCount, 0);
  EXPECT_EQ(w.indexCount, 0);
  // Far neighbours: capped, never past the room.
  const Vector3 far{500 + 1.0e6f, 0, -500};
  BuildFireWall(n, &far, &far, [](float, float) { return 0.0f; }, &w);
  EXPECT_LE(w.vertexCount, 166);
  EXPECT_EQ(w.indexCount, 6 * w.vertexCount - 12);
}

TEST(FireWall, ClockRestartsByPlace) {
  struct Case {
    float x, z, restart;
    int frame;
  } cases[] = {{200, 50, 1.5f, 15}, {-200, -50, 0.5f, 5}, {0, 0, 1.0f, 10}};
  for (const Case& c : cases) {
    float clock = 9.99f;
    const int frame = AdvanceFireClock(&clock, 0.02f, c.x, c.z);
    EXPECT_NEAR(clock, c.restart, 1e-5) << c.x + c.z;
    EXPECT_EQ(frame, c.frame) << c.x + c.z;
  }
  float clock = 0.0f;
  EXPECT_EQ(AdvanceFireClock(&clock, 0.25f, 0, 0), 2);
  clock = 1.6f;
  EXPECT_EQ(AdvanceFireClock(&clock, 0.0f, 0, 0), 0) << "ten frames a second, sixteen frames";
}

TEST(Pick, ReleasePointMustLieMoreThanFivePixelsInside) {
  EXPECT_TRUE(IsPickCandidate(100, 200, 100, 200, 150, 150));
  EXPECT_TRUE(IsPickCandidate(100.4f, 200, 100, 200, 106, 150)) << "floored to 100";
  EXPECT_FALSE(IsPickCandidate(100, 200, 100, 200, 105, 150));
  EXPECT_FALSE(IsPickCandidate(100, 200, 100, 200, 150, 195));
  EXPECT_FALSE(IsPickCandidate(2000, -1, 2000, -1, 150, 150)) << "drew nothing";
  EXPECT_FALSE(IsPickCandidate(1901, 3000, 0, 100, 1950, 50)) << "off screen";
  EXPECT_FALSE(IsPickCandidate(NAN, 200, 100, 200, 150, 150));
}

}  // namespace
