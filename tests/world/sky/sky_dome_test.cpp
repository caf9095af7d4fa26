// The sky's geometry, colours and time-of-day lights, without a device.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "frame/device_objects.h"
#include "frame/settings_store.h"
#include "platform/sys/random.h"
#include "world/camera.h"
#include "world/sky_dome.h"

namespace {

constexpr float kPi = 3.14159265f;

class SkyDomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.SetDefaults();
    gSettings = &settings_;
    gSunLightDesc = plat::D3DLIGHT2{};
    gLightDesc = plat::D3DLIGHT2{};
    plat::SeedRand(CommonSeed());
  }
  void TearDown() override { gSettings = nullptr; }

  // Seeds whose first draw gives the usual fog colours, or the rare pair.
  static uint32_t FindSeed(bool rare) {
    for (uint32_t seed = 1; seed < 100000; ++seed) {
      plat::SeedRand(seed);
      if (((plat::Rand() & 0x7F) == 0) == rare) return seed;
    }
    ADD_FAILURE() << "no seed found";
    return 1;
  }
  static uint32_t CommonSeed() { return FindSeed(false); }

  static int Ch(uint32_t colour, int c) { return static_cast<int>((colour >> (16 - 8 * c)) & 0xFF); }

  SettingsStore settings_;
};

TEST_F(SkyDomeTest, DomeIsAClosedLoweredHemisphereWithOneWinding) {
  SkyDome sky;
  EXPECT_EQ(sky.drift[0], 0.0f);
  EXPECT_EQ(sky.drift[1], 0.0f);
  sky.Build(8.0f);
  ASSERT_EQ(sky.domeVertexCount, 241);
  ASSERT_EQ(sky.domeIndexCount, 1392);
  EXPECT_NEAR(sky.fogEnd, 534724.4f, 0.5f);
  EXPECT_NEAR(sky.fogStartLimit, 513346.9f, 0.5f);

  const SkyVertex& apex = sky.domeVertices[0];
  EXPECT_NEAR(apex.y, 600000.0f - 272157.7f, 0.5f);
  EXPECT_EQ(apex.x, 0.0f);
  // Every vertex on the sphere of radius 600000 about the lowered centre,
  // its normal the unit radius; ring 15 at height 0 on the fog radius.
  for (int m = 0; m < 16; ++m)
    for (int k = 1; k <= 15; ++k) {
      const SkyVertex& v = sky.domeVertices[1 + 15 * m + k - 1];
      const float cy = v.y + 272157.7f;
      EXPECT_NEAR(std::sqrt(v.x * v.x + cy * cy + v.z * v.z), 600000.0f, 1.0f);
      EXPECT_NEAR(v.nx * 600000.0f, v.x, 1.0f);
      EXPECT_NEAR(v.nz * 600000.0f, v.z, 1.0f);
      EXPECT_NEAR(std::acos(v.ny), k * 0.07333334f, 1e-4f);
      EXPECT_NEAR(std::remainder(std::atan2(v.z, v.x) - m * 2 * kPi / 16, 2 * kPi), 0.0f, 1e-4f)
          << m << "," << k;
      if (k == 15) {
        EXPECT_EQ(v.y, 0.0f) << "the rim stands exactly on height 0";
        EXPECT_NEAR(std::hypot(v.x, v.z), sky.fogEnd, 0.5f);
      }
    }

  // Every triangle faces the same way (all towards the centre or all away),
  // and every pair of neighbouring vertices forms an edge of two triangles.
  int inward = 0, outward = 0;
  std::multiset<std::pair<int, int>> edges;
  for (int t = 0; t < 1392; t += 3) {
    const int a = sky.domeIndices[t], b = sky.domeIndices[t + 1], c = sky.domeIndices[t + 2];
    ASSERT_LT(std::max({a, b, c}), 241);
    ASSERT_TRUE(a != b && b != c && a != c);
    const SkyVertex &A = sky.domeVertices[a], &B = sky.domeVertices[b], &C = sky.domeVertices[c];
    const double ux = B.x - A.x, uy = B.y - A.y, uz = B.z - A.z;
    const double vx = C.x - A.x, vy = C.y - A.y, vz = C.z - A.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double outwardDot = nx * (A.nx + B.nx + C.nx) + ny * (A.ny + B.ny + C.ny) + nz * (A.nz + B.nz + C.nz);
    (outwardDot > 0 ? outward : inward)++;
    for (auto [p, q] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}})
      edges.insert({std::min(p, q), std::max(p, q)});
  }
  EXPECT_TRUE(inward == 0 || outward == 0) << inward << " inward, " << outward << " outward";
  // Only the rim's edges belong to one triangle: the cap has no holes.
  int single = 0;
  for (const auto& e : std::set(edges.begin(), edges.end()))
    if (edges.count(e) == 1) {
      ++single;
      EXPECT_EQ(sky.domeVertices[e.first].y, 0.0f);
      EXPECT_EQ(sky.domeVertices[e.second].y, 0.0f);
    } else {
      EXPECT_EQ(edges.count(e), 2u);
    }
  EXPECT_EQ(single, 16);
}

TEST_F(SkyDomeTest, SkirtJoinsTheInnerPointsToTheDomeRim) {
  SkyDome sky;
  sky.Build(8.0f);
  ASSERT_EQ(sky.skirtVertexCount, 44);
  ASSERT_EQ(sky.skirtIndexCount, 132);
  for (int j = 0; j < 16; ++j) {
    const SkyVertex& v = sky.skirtVertices[28 + j];
    const SkyVertex& rim = sky.domeVertices[1 + 15 * ((j + 14) % 16) + 14];  // meridian j - 2
    EXPECT_NEAR(v.x, rim.x, 0.5f) << j;
    EXPECT_EQ(v.y, rim.y) << j;
    EXPECT_NEAR(v.z, rim.z, 0.5f) << j;
    EXPECT_EQ(v.diffuse, sky.domeFogColour);
    EXPECT_NEAR(v.tu, v.x / sky.fogEnd * 100.0f, 1e-3f);
    EXPECT_EQ(v.ny, 1.0f);
  }
  for (int i = 0; i < 28; ++i) EXPECT_EQ(sky.skirtVertices[i].diffuse, sky.sceneFogColour) << i;

  // Walking round the triangles: each takes the next inner point or the
  // next rim point, covering the ring of 28 inner and 16 rim vertices once.
  std::set<int> used;
  for (int t = 0; t < 132; t += 3) {
    for (int k = 0; k < 3; ++k) {
      ASSERT_LT(sky.skirtIndices[t + k], 44);
      used.insert(sky.skirtIndices[t + k]);
    }
    const int inner = (sky.skirtIndices[t] < 28) + (sky.skirtIndices[t + 1] < 28) +
                      (sky.skirtIndices[t + 2] < 28);
    EXPECT_TRUE(inner == 1 || inner == 2) << "a triangle spans inner edge and rim";
  }
  EXPECT_EQ(used.size(), 44u);
  // The first and the two closing triangles as laid out.
  EXPECT_EQ((std::vector<int>{sky.skirtIndices[0], sky.skirtIndices[1], sky.skirtIndices[2]}),
            (std::vector<int>{1, 28, 0}));
  EXPECT_EQ((std::vector<int>(sky.skirtIndices.end() - 6, sky.skirtIndices.end())),
            (std::vector<int>{0, 43, 27, 0, 28, 43}));

  // The caller's points become the inner edge.
  Vector3 points[28];
  for (int i = 0; i < 28; ++i) points[i] = {float(i), float(2 * i), float(-i)};
  sky.DrawFan(nullptr, points);
  for (int i = 0; i < 28; ++i) {
    EXPECT_EQ(sky.skirtVertices[i].x, float(i));
    EXPECT_EQ(sky.skirtVertices[i].y, float(2 * i));
    EXPECT_EQ(sky.skirtVertices[i].diffuse, sky.sceneFogColour);
  }
}

TEST_F(SkyDomeTest, ColourRampRunsFromBlackToTheFogColour) {
  settings_.fogColour = 0xFFFFC875;
  settings_.alphaReduction = 0x140;  // only the low byte counts
  SkyDome sky;
  sky.Build(8.0f);
  ASSERT_EQ(sky.domeFogColour, 0xFFFFC875u);
  ASSERT_EQ(sky.sceneFogColour, 0xFFFFC875u);
  // Ring offset 3: rings 0..2 black, ring 3 half a step, then whole steps of F / 12.
  const int fog[3] = {0xFF, 0xC8, 0x75};
  for (int k = 0; k <= 15; ++k) {
    const uint32_t c = sky.domeVertices[k == 0 ? 0 : 1 + 15 * 5 + k - 1].diffuse;
    EXPECT_EQ(c >> 24, 0xBFu) << "alpha 255 - 0x40";
    for (int ch = 0; ch < 3; ++ch) {
      const int step = fog[ch] / 12;
      const int want = k < 3 ? 0 : k == 3 ? step / 2 : (k - 3) * step;
      EXPECT_EQ(Ch(c, ch), want) << "ring " << k << " channel " << ch;
    }
  }
  // All meridians alike; the rim within one step of the fog colour.
  for (int m = 0; m < 16; ++m)
    EXPECT_EQ(sky.domeVertices[1 + 15 * m + 14].diffuse, sky.domeVertices[15].diffuse);
  for (int ch = 0; ch < 3; ++ch) EXPECT_GE(Ch(sky.domeVertices[15].diffuse, ch), fog[ch] - 12);

  // The material in the sky colour.
  EXPECT_FLOAT_EQ(sky.material.ambient.r, 0x4E / 255.0f);
  EXPECT_FLOAT_EQ(sky.material.ambient.b, 0xDA / 255.0f);
  EXPECT_FLOAT_EQ(sky.material.ambient.a, 0.999f);
  EXPECT_FLOAT_EQ(sky.material.diffuse.a, 0.99f);
  EXPECT_EQ(sky.material.diffuse.r, 0.0f);
  EXPECT_EQ(sky.material.power, 40.0f);
  EXPECT_EQ(sky.material.rampSize, 16u);
}

TEST_F(SkyDomeTest, OneDrawInHundredTwentyEightGivesTheRarePairAndARampFromTheApex) {
  plat::SeedRand(FindSeed(true));
  SkyDome rare;
  rare.Build(8.0f);
  EXPECT_EQ(rare.sceneFogColour, 0xFFE898B6u);
  EXPECT_EQ(rare.domeFogColour, 0xFFFCACC0u);
  // Offset 0: the apex gets half a step of F / 15, ring k k steps.
  EXPECT_EQ(rare.domeVertices[0].diffuse & 0xFFFFFF, uint32_t((0xFC / 15 / 2) << 16 | (0xAC / 15 / 2) << 8 | 0xC0 / 15 / 2));
  EXPECT_EQ(rare.domeVertices[15].diffuse & 0xFFFFFF, uint32_t((15 * (0xFC / 15)) << 16 | (15 * (0xAC / 15)) << 8 | 15 * (0xC0 / 15)));
  EXPECT_EQ(rare.skirtVertices[0].diffuse, 0xFFE898B6u);
  EXPECT_EQ(rare.skirtVertices[30].diffuse, 0xFFFCACC0u);

  plat::SeedRand(FindSeed(false));
  settings_.fogColour = 0xFF102030;
  SkyDome usual;
  usual.Build(8.0f);
  EXPECT_EQ(usual.sceneFogColour, 0xFF102030u);
  EXPECT_EQ(usual.domeFogColour, 0xFF102030u);
  EXPECT_EQ(usual.domeVertices[0].diffuse & 0xFFFFFF, 0u);
}

TEST_F(SkyDomeTest, SunDiscAndHaloGeometryAndColours) {
  SkyDome sky;
  sky.Build(8.0f);
  EXPECT_EQ(sky.sunDiscVertexCount, 33);
  EXPECT_EQ(sky.sunHaloVertexCount, 65);
  EXPECT_EQ(sky.sunDiscIndexCount, 96);
  EXPECT_EQ(sky.sunHaloIndexCount, 288);
  // The disc in the light colour (0xFFB080 by default), radius 700 in y-z.
  for (int i = 0; i < 33; ++i) {
    const SunVertex& v = sky.sunVertices[i];
    EXPECT_EQ(v.diffuse, 0xFFFFB080u);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_NEAR(std::hypot(v.y, v.z), i == 0 ? 0.0f : 700.0f, 0.01f);
  }
  EXPECT_NEAR(sky.sunVertices[9].y, 700.0f, 0.01f);  // i = 8: a quarter turn
  for (int i = 0; i < 96; ++i) ASSERT_LT(sky.sunIndices[i], 33);
  EXPECT_EQ((std::vector<int>(sky.sunIndices.begin() + 93, sky.sunIndices.begin() + 96)),
            (std::vector<int>{0, 1, 32}));

  // Halo: b = 255 - 225 x min(sky / 255 + 0.1 fog / 255) = 163.68, scaled by
  // the light colour over its largest channel: (163, 112, 82).
  const SunVertex* halo = sky.sunVertices.data() + 33;
  EXPECT_EQ(halo[0].diffuse, 0xFFA37052u);
  for (int n = 0; n < 32; ++n) {
    const SunVertex &in = halo[1 + 2 * n], &out = halo[2 + 2 * n];
    EXPECT_EQ(in.diffuse, 0xFFA37052u);
    EXPECT_EQ(out.diffuse, 0u);
    EXPECT_NEAR(std::hypot(in.y, in.z), 665.0f, 0.01f);
    const float r = (std::sin(float(n)) + 8) * (std::sin(2.0f * n) + 8) * 302.46915f;
    EXPECT_NEAR(std::hypot(out.y, out.z), r, 0.05f);
    EXPECT_NEAR(std::remainder(std::atan2(out.y, -out.z) - n * kPi / 16, 2 * kPi), 0.0f, 1e-4f);
  }
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(sky.sunVertices[98 + i].y, halo[1 + i].y);
    EXPECT_EQ(sky.sunVertices[98 + i].z, halo[1 + i].z);
  }
  const uint16_t* hi = sky.sunIndices.data() + 96;
  for (int i = 0; i < 288; ++i) ASSERT_LT(hi[i], 65);
  EXPECT_EQ((std::vector<int>(hi, hi + 9)), (std::vector<int>{0, 3, 1, 1, 3, 4, 1, 4, 2}));
  EXPECT_EQ((std::vector<int>(hi + 279, hi + 288)),
            (std::vector<int>{0, 1, 63, 63, 1, 2, 63, 2, 64}));
}

TEST_F(SkyDomeTest, BlackLightColourGivesABlackSunAndHalo) {
  settings_.lightColour = 0xFF000000;
  SkyDome sky;
  sky.Build(8.0f);
  EXPECT_EQ(sky.sunVertices[0].diffuse, 0xFF000000u);
  EXPECT_EQ(sky.sunVertices[33].diffuse, 0xFF000000u);
  EXPECT_EQ(gSunLightDesc.color.r, 0.0f);
}

struct DayCase {
  float t;
  float level, strength, fill;
  float red, green, blue;  // the band's factors
  float sunDegrees;        // above the +x horizon
};

TEST_F(SkyDomeTest, TimeOfDaySetsLevelsSunAndFillLight) {
  const DayCase cases[] = {
      {0.0f, 0.3f, 0.0f, 0.5f, 0.8f, 0.5f, 0.5f, 270.0f},          // midnight
      {0.15f, 0.3f, 0.0f, 0.5f, 0.8f, 0.5f, 0.5f, 324.0f},         // night
      {0.25f, 0.65f, 0.5f, 0.75f, 0.9f, 0.75f, 0.75f, 0.0f},       // dawn, six o'clock
      {0.2999f, 0.9993f, 0.999f, 0.9995f, 0.9998f, 0.9995f, 0.9995f, 17.964f},
      {0.3f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 18.0f},           // the fill drops to black
      {1.0f / 3.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 30.0f},    // eight o'clock
      {0.5f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 90.0f},           // noon
      {0.6999f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 161.964f},
      {0.7f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 162.0f},          // and jumps back
      {0.75f, 0.65f, 0.5f, 0.75f, 0.9f, 0.75f, 0.75f, 180.0f},     // dusk
      {0.8f, 0.3f, 0.0f, 0.5f, 0.8f, 0.5f, 0.5f, 198.0f},
  };
  SkyDome sky;
  sky.Build(8.0f);
  const float lc[3] = {1.0f, 0xB0 / 255.0f, 0x80 / 255.0f};
  for (const DayCase& c : cases) {
    SCOPED_TRACE(c.t);
    sky.dayFraction = c.t;
    sky.UpdateTimeOfDay();
    EXPECT_NEAR(sky.lightLevel, c.level, 1e-3f);
    EXPECT_NEAR(sky.sunStrength, c.strength, 1e-3f);
    EXPECT_NEAR(sky.fillLevel, c.fill, 1e-3f);
    const float a = c.sunDegrees * kPi / 180.0f;
    EXPECT_NEAR(sky.SunAngle(), a, 1e-3f);
    EXPECT_NEAR(gSunLightDesc.direction.x, -std::cos(a), 1e-3f);
    EXPECT_NEAR(gSunLightDesc.direction.y, -std::sin(a), 1e-3f);
    EXPECT_EQ(gSunLightDesc.direction.z, 0.0f);
    EXPECT_NEAR(gSunLightDesc.position.x, std::cos(a) * 1e6f, 5.0f);
    EXPECT_NEAR(gSunLightDesc.position.y, std::sin(a) * 1e6f, 5.0f);
    EXPECT_NEAR(gSunLightDesc.color.r, c.red * lc[0] * c.strength, 1e-3f);
    EXPECT_NEAR(gSunLightDesc.color.g, c.green * lc[1] * c.strength, 1e-3f);
    EXPECT_NEAR(gSunLightDesc.color.b, c.blue * lc[2] * c.strength, 1e-3f);
    const float fill = c.red * c.fill * 0.3f;
    EXPECT_NEAR(gLightDesc.color.r, fill, 1e-3f);
    EXPECT_EQ(gLightDesc.color.g, gLightDesc.color.r);
    EXPECT_EQ(gLightDesc.color.b, gLightDesc.color.r);
  }
  // The hour given to Build: eight o'clock is a third of the day.
  SkyDome eight;
  eight.Build(8.0f);
  EXPECT_NEAR(eight.dayFraction, 1.0f / 3.0f, 1e-6f);
  EXPECT_EQ(eight.lightLevel, 1.0f);
}

TEST_F(SkyDomeTest, TimeOfDayKeepsTheOtherLightMembers) {
  gSunLightDesc.type = plat::D3DLIGHT_DIRECTIONAL;
  gSunLightDesc.color.a = 0.25f;
  gSunLightDesc.flags = plat::D3DLIGHT_ACTIVE;
  gSunLightDesc.falloff = 1.0f;
  gLightDesc.type = plat::D3DLIGHT_POINT;
  gLightDesc.color.a = 0.99f;
  gLightDesc.position = {1, 2, 3};
  SkyDome sky;
  sky.Build(20.0f);
  EXPECT_EQ(gSunLightDesc.type, plat::D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(gSunLightDesc.color.a, 0.25f);
  EXPECT_EQ(gSunLightDesc.flags, plat::D3DLIGHT_ACTIVE);
  EXPECT_EQ(gSunLightDesc.falloff, 1.0f);
  EXPECT_EQ(gLightDesc.type, plat::D3DLIGHT_POINT);
  EXPECT_EQ(gLightDesc.color.a, 0.99f);
  EXPECT_EQ(gLightDesc.position.y, 2.0f);
  EXPECT_NEAR(gLightDesc.color.r, 0.12f, 1e-6f);  // night: 0.8 x 0.5 x 0.3
}

}  // namespace

namespace {

// The rays' length factor e: 0.08 looking away, up to 1.28 straight at the sun.
TEST_F(SkyDomeTest, HaloRaysGrowAsTheViewTurnsToTheSun) {
  SkyDome sky;
  sky.Build(8.0f);  // the sun 30 degrees above +x
  const float a = sky.SunAngle();
  gCamera = std::make_unique<Camera>();
  const auto factor = [&](float pitch, float yaw) {
    gCamera->pitch = pitch;
    gCamera->yaw = yaw;
    sky.RenderSunHalo(nullptr);
    // Outer vertex of ray 4 against its unchanging copy.
    const SunVertex& out = sky.sunVertices[33 + 2 + 2 * 4];
    const SunVertex& copy = sky.sunVertices[98 + 1 + 2 * 4];
    EXPECT_NEAR(out.z / copy.z, out.y / copy.y, 1e-4f);
    EXPECT_EQ(out.x, 0.0f);
    // Inner vertices keep their radius.
    EXPECT_NEAR(std::hypot(sky.sunVertices[33 + 1].y, sky.sunVertices[33 + 1].z), 665.0f, 0.01f);
    return out.y / copy.y;
  };
  EXPECT_NEAR(factor(-a, -kPi / 2), 3.0f * (std::cos(-kPi / 2 + 1.57f) - 0.6f) + 0.08f, 1e-3f);
  EXPECT_GT(factor(-a, -kPi / 2), 1.27f);
  EXPECT_NEAR(factor(0.0f, kPi / 2), 0.08f, 1e-6f) << "looking away: the shortest rays";
  EXPECT_NEAR(factor(0.5f, 0.0f), 0.08f, 1e-6f);
  const float half = factor(-a + 0.3f, -kPi / 2);
  EXPECT_NEAR(half, 3.0f * (std::cos(-kPi / 2 + 1.57f) * std::cos(-a + 0.3f) * std::cos(a) -
                            std::sin(-a + 0.3f) * std::sin(a) - 0.6f) + 0.08f, 1e-3f);
  gCamera.reset();
}

}  // namespace
