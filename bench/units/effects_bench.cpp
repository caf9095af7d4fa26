// The effects of one frame in CPU time at their largest: the projectile
// pool full (1000 shells and 1000 missiles in flight, every finished one
// launched again at once) and all 60 smoke trails full at the default trail
// length (50: 250 sections each), each fed one exhaust point a frame. Once
// the updates alone, once with the draws on the offscreen device at
// 1024 x 768 (the missiles' flames and the bodies of those near the camera,
// the bursts, the trails), read back so that the drawing is finished.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/units/bench_scene.h"
#include "units/group_definitions.h"
#include "units/projectiles.h"
#include "units/sprite_effects.h"
#include "units/trail_effects.h"
#include "world/frame_clock.h"

namespace {

constexpr int kShells = kProjectileCapacity / 2;
constexpr int kTrailLength = 50;
constexpr float kFrameSeconds = 1.0f / 60.0f;
constexpr uint32_t kFrameMs = 16;
constexpr float kCentre = 8000.0f;  // the middle of the scene, x and -z
constexpr float kHeight = 600.0f;

// Deterministic spread of launch points and aims.
float Wave(int i, float scale) { return scale * std::sin(0.7f * static_cast<float>(i) + 0.3f); }

struct Scene : BenchScene {
  Scene() : BenchScene("effects_bench") {
    if (!ok) return;
    gWorld.bucketCols = gWorld.bucketRows = 40;
    gWorld.cellSize = 40.0f;  // 16000 units a side, flat at height 0
    gHeightGrid = gWorld.AllocateGrids();
    gWorld.visibleMinCol = gWorld.visibleMinRow = 0;
    gWorld.visibleMaxCol = gWorld.GridColumns() - 1;
    gWorld.visibleMaxRow = gWorld.GridRows() - 1;
    MakeGroupDefinitions();
    MakeSpriteEffects(framework.device.get());
    MakeProjectiles(framework.device.get());
    MakeTrails(kTrailLength);
    ReloadAllTextures(framework.device.get());
    gCamera->position = {kCentre - 300.0f, kHeight + 100.0f, -kCentre - 300.0f};
    gFrameTimer.deltaSeconds = kFrameSeconds;
    gFrameTimer.now = 100000;
    for (int i = 0; i < TrailEffects::kPoolSize; ++i) trails[i] = gTrails->AcquireEmitter();
    // Fill the trails: one lifetime of frames, so that the tails age out.
    for (int f = 0; f < 1000 * kTrailLength / static_cast<int>(kFrameMs) + 60; ++f) FeedTrails(nullptr);
  }
  ~Scene() {
    DeleteTrails();
    DeleteProjectiles();
    DeleteSpriteEffects();
    DeleteGroupDefinitions();
  }

  // Every free record launched: shells at points up to a few hundred units
  // away (they burst within half a second or so), missiles at far points
  // that they chase for a long while.
  void Refill() {
    ProjectilePool& pool = *gProjectiles;
    while (pool.freeCount > 0) {
      const int i = launches++;
      const Vector3 from{kCentre + Wave(i, 600.0f), kHeight + Wave(i + 7, 100.0f),
                         -kCentre + Wave(i + 3, 600.0f)};
      if (shellsInFlight() < kShells) {
        const Vector3 to{from.x + Wave(i + 1, 400.0f), kHeight, from.z + Wave(i + 2, 400.0f)};
        const float dx = to.x - from.x, dz = to.z - from.z;
        pool.LaunchAt(kProjectileShell, from, to, std::sqrt(dx * dx + dz * dz) * 0.001f);
      } else {
        const Vector3 to{kCentre + Wave(i + 5, 7000.0f), kHeight, -kCentre + Wave(i + 9, 7000.0f)};
        const Vector3 dir{std::cos(0.1f * static_cast<float>(i)), 0.0f,
                          std::sin(0.1f * static_cast<float>(i))};
        pool.LaunchAlong(kProjectileMissile, from, to, dir, 300.0f);
      }
    }
  }
  int shellsInFlight() const {
    int n = 0;
    for (int32_t i = 0; i < gProjectiles->activeCount; ++i)
      n += gProjectiles->active[static_cast<size_t>(i)]->kind == kProjectileShell;
    return n;
  }

  // One frame of the trails: each aircraft on its own turning circle at
  // 200 units a second.
  void FeedTrails(plat::Device3D* device) {
    gFrameTimer.now += kFrameMs;
    const float t = static_cast<float>(gFrameTimer.now) * 0.001f;
    for (int i = 0; i < TrailEffects::kPoolSize; ++i) {
      const float r = 300.0f + 20.0f * static_cast<float>(i), a = t * 200.0f / r;
      trails[i]->AddPoint(kCentre + r * std::cos(a), kHeight + 5.0f * static_cast<float>(i),
                          -kCentre + r * std::sin(a));
    }
    gTrails->Draw(device, gFrameTimer.now);
  }

  TrailEmitter* trails[TrailEffects::kPoolSize] = {};
  int launches = 0;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void Run(benchmark::State& state, bool draw) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("no data set or device");
    return;
  }
  plat::Device3D* device = draw ? &s.Device() : nullptr;
  if (device) {
    device->SetTransform(plat::D3DTRANSFORMSTATE_VIEW,
                         MakeViewMatrix(gCamera->position, {kCentre, kHeight, -kCentre}, {0, 1, 0}, 0.0f));
    device->SetTransform(plat::D3DTRANSFORMSTATE_PROJECTION, MakePerspective(0.5f, 50000.0f, 1.2f));
  }
  int64_t sections = 0, inFlight = 0;
  for (auto _ : state) {
    s.Refill();
    inFlight += gProjectiles->activeCount;
    if (device) {
      device->BeginScene();
      device->Clear(0, nullptr, plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER, 0xFF4E89DA, 1.0f);
    }
    gSpriteEffects->UpdateAndDraw(device, kFrameSeconds);
    gProjectiles->UpdateAndDraw(device, kFrameSeconds);
    s.FeedTrails(device);
    if (device) {
      device->EndScene();
      s.Finish();
    }
    for (TrailEmitter* e : s.trails) sections += e->sectionCount;
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["in_flight"] = static_cast<double>(inFlight) / frames;
  state.counters["sections"] = static_cast<double>(sections) / frames;
}

void BM_EffectsUpdate(benchmark::State& state) { Run(state, false); }
void BM_EffectsUpdateAndDraw(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_EffectsUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EffectsUpdateAndDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
