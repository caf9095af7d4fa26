// The view frustum against known cameras.
#include <gtest/gtest.h>

#include <cmath>

#include "frame/device_objects.h"
#include "world/scene_world.h"
#include "world/view_frustum.h"

namespace {

// Half of this angle is 45 degrees, whose tangent is 1, so at depth z the view reaches z to either
// side.
constexpr float kQuarterTurn = 1.5707963f;

// 640 x 480, 90 degrees across, near 0.5, far 750000.
ViewFrustum Built() {
  // Build alone is enough to check the view planes; cases that classify spheres call Update first,
  // which derives the world planes.
  ViewFrustum f;
  f.Build(640, 480, kQuarterTurn, 0.5f, 750000.0f);
  return f;
}

}  // namespace

TEST(ViewFrustum, BuildsViewPlanesFromTheSurfaceShape) {
  const ViewFrustum f = Built();
  EXPECT_NEAR(f.viewNormal[ViewFrustum::kTop].z / -f.viewNormal[ViewFrustum::kTop].y, 0.75, 1e-5)
      << "tan v = (480 / 640) tan 45";
  EXPECT_NEAR(f.viewNormal[ViewFrustum::kLeft].x, -std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(f.viewNormal[ViewFrustum::kRight].z, -std::sqrt(0.5), 1e-6);
  // The signs fit normals that point out of the view: near gives 0.5 - z and far gives z - 750000,
  // both negative for a point between them.
  EXPECT_FLOAT_EQ(f.viewDistance[ViewFrustum::kNear], 0.5f);
  EXPECT_FLOAT_EQ(f.viewDistance[ViewFrustum::kFar], -750000.0f);
  // The side planes pass through the eye, which is the origin of view space.
  EXPECT_EQ(f.viewDistance[ViewFrustum::kLeft], 0.0f);
}

TEST(ViewFrustum, ClassifiesAgainstAnIdentityCamera) {
  ViewFrustum f = Built();
  f.Update(MakeIdentity());
  EXPECT_FLOAT_EQ(f.eyePosition.x, 0.0f);
  struct Case {
    Vector3 centre;
    float radius;
    uint16_t expected;
    const char* what;
  };
  // With the top normal (0, 0.8, -0.6), the centre (0, 70, 100) lies at 56 - 60 = -4, deeper than
  // its radius 1, so it is inside; (0, 100, 100) lies at 80 - 60 = 20, beyond its radius 10, so it
  // is outside. A distance of exactly 0 with no radius counts as crossing.
  const Case cases[] = {
      {{0, 0, 100}, 10, kFrustumInside, "ahead"},
      {{0, 0, -100}, 10, kFrustumOutside, "behind"},
      {{0, 0, 0.4f}, 0.05f, kFrustumOutside, "before the near plane"},
      {{0, 0, 0.5f}, 0.2f, kFrustumCrossing, "across the near plane"},
      {{-200, 0, 100}, 10, kFrustumOutside, "left"},
      {{200, 0, 100}, 10, kFrustumOutside, "right"},
      {{0, 100, 100}, 10, kFrustumOutside, "above: tan v is 0.75"},
      {{0, 70, 100}, 1, kFrustumInside, "just below the top plane"},
      {{0, -100, 100}, 10, kFrustumOutside, "below"},
      {{0, 0, 0.5f}, 0, kFrustumCrossing, "on the near plane, no radius"},
      {{0, 0, 750000}, 100, kFrustumCrossing, "across the far plane"},
      {{0, 0, 760000}, 100, kFrustumOutside, "beyond the far plane"},
      {{0, 0, 100}, 1000, kFrustumCrossing, "larger than the view"},
  };
  for (const Case& c : cases) EXPECT_EQ(f.ClassifySphere(c.centre, c.radius), c.expected) << c.what;
}

TEST(ViewFrustum, FollowsAMovedAndTurnedCamera) {
  ViewFrustum f = Built();
  // Eye at (1000, 200, -3000) looking along +x.
  const Vector3 eye{1000, 200, -3000};
  f.Update(MakeViewMatrix(eye, {2000, 200, -3000}, {0, 1, 0}, 0));
  EXPECT_NEAR(f.eyePosition.x, 1000, 1e-2);
  EXPECT_NEAR(f.eyePosition.z, -3000, 1e-2);
  EXPECT_EQ(f.ClassifySphere({1500, 200, -3000}, 5), kFrustumInside);
  EXPECT_EQ(f.ClassifySphere({500, 200, -3000}, 5), kFrustumOutside);
  EXPECT_EQ(f.ClassifySphere({1500, 200, -2000}, 5), kFrustumOutside) << "90 degrees to the side";
  // 500 ahead and 400 aside lies (500 - 400) x 0.7071 = 70.7 within the side plane, well over the
  // radius 5.
  EXPECT_EQ(f.ClassifySphere({1500, 200, -3400}, 5), kFrustumInside) << "inside the 45 degree half angle";
  EXPECT_EQ(f.ClassifySphere({1000.5f, 200, -3000}, 0.1f), kFrustumCrossing) << "at the near plane";

  // An eye at 1e11 changes nothing.
  const ViewFrustum before = f;
  // As view matrices these put the eye at x = 2e11 and z = -1e11, so both signs are tried. The
  // comparisons below are exact because the old values must stay untouched, not be computed again.
  f.Update(MakeTranslation(-2e11f, 0, 0));
  f.Update(MakeTranslation(0, 0, 1e11f));
  EXPECT_EQ(f.eyePosition.x, before.eyePosition.x);
  for (int i = 0; i < ViewFrustum::kPlaneCount; ++i) {
    EXPECT_EQ(f.worldDistance[i], before.worldDistance[i]);
    EXPECT_EQ(f.worldNormal[i].x, before.worldNormal[i].x);
  }
  // A rebuild for a new surface shows only after the next update.
  f.Build(480, 640, kQuarterTurn, 0.5f, 750000.0f);
  EXPECT_EQ(f.worldNormal[ViewFrustum::kTop].y, before.worldNormal[ViewFrustum::kTop].y);
  // At 500 ahead the old shape reaches 0.75 x 500 = 375 up, short of 450. The new one has tan v =
  // 640 / 480 and reaches 667, so the same sphere is inside after Update.
  EXPECT_EQ(f.ClassifySphere({1500, 200 + 450, -3000}, 1), kFrustumOutside);
  f.Update(MakeViewMatrix(eye, {2000, 200, -3000}, {0, 1, 0}, 0));
  EXPECT_EQ(f.ClassifySphere({1500, 200 + 450, -3000}, 1), kFrustumInside);
}

// A new device reshapes the live frustum to its back buffer: what Build
// gives for that size with the scene's field of view, near 0.5, far 750000.
TEST(ViewFrustum, NewDeviceRebuildsTheLiveFrustum) {
  ASSERT_NE(gDeviceObjectHooks.rebuildFrustum, nullptr);
  gDeviceObjectHooks.rebuildFrustum(640, 480);  // no frustum yet: nothing happens
  const float savedFov = gFieldOfView;
  // The hook receives just the size, so the angle must be in place before the call that is
  // compared with Built.
  gFieldOfView = kQuarterTurn;
  gFrustum = std::make_unique<ViewFrustum>();
  gDeviceObjectHooks.rebuildFrustum(640, 480);
  const ViewFrustum want = Built();
  for (int p = 0; p < ViewFrustum::kPlaneCount; ++p) {
    EXPECT_FLOAT_EQ(gFrustum->viewNormal[p].x, want.viewNormal[p].x) << p;
    EXPECT_FLOAT_EQ(gFrustum->viewNormal[p].y, want.viewNormal[p].y) << p;
    EXPECT_FLOAT_EQ(gFrustum->viewNormal[p].z, want.viewNormal[p].z) << p;
    EXPECT_FLOAT_EQ(gFrustum->viewDistance[p], want.viewDistance[p]) << p;
  }
  // The checks above do not stop the case on a mismatch, so this cleanup still runs and later
  // cases find no live frustum.
  gFrustum.reset();
  gFieldOfView = savedFov;
}
