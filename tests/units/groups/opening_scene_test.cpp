// The opening scene as a fresh start shows it: the real scene start-up over
// the generated data set (its terrain, aircraft, vehicles and group file)
// and the real frame, on a hidden device with a clock the test moves. The
// fleet and the other side find each other, fire shells and missiles, hit,
// and the vehicles drive; a save in the middle of the fight comes back as
// it was saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "frame/render_framework.h"
#include "frame/settings_store.h"
#include "frame/texture_registry.h"
#include "platform/sys/clock.h"
#include "platform/sys/random.h"
#include "tests/world/data_set_folder.h"
#include "tests/world/offscreen_framework.h"
#include "units/aircraft_types.h"
#include "units/group_definitions.h"
#include "units/group_local.h"
#include "units/group_manager.h"
#include "units/projectiles.h"
#include "units/scene_unit.h"
#include "world/frame_road.h"
#include "world/scene_objects.h"
#include "world/scene_world.h"

namespace {

constexpr int kWidth = 160, kHeight = 120;
constexpr uint32_t kFrameMs = 50;
uint32_t gTicks = 1000;

bool Ground(const SceneUnit& u) { return u.type && u.type->typeCode == 1; }

float Horizontal(const Vector3& a, const Vector3& b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

// What a minute of the scene showed.
struct Watch {
  bool bothSides = false;
  bool fleetTargeted = false, fleetTargets = false;
  int shells = 0, missiles = 0;  // most in flight at once
  int hitUnits = 0, destroyed = 0;
  std::map<int, Vector3> groundStart;
};

// A fresh start: the random seed and the terrain it picked (the shipped
// terrain file, or "bmp", the picture terrain).
struct FreshStart {
  uint32_t seed;
  const char* terrain;
};
void PrintTo(const FreshStart& f, std::ostream* os) { *os << f.terrain << " seed " << f.seed; }

class OpeningSceneTest : public ::testing::TestWithParam<FreshStart> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data_.Make("opening_scene"));
    while (gUsedTextureSlotCount > 0) ReleaseTextureSlot(gUsedTextureSlots[0]);
    ResetTextureSlots();
    ASSERT_TRUE(screen_.Open("OpeningSceneTestClass", kWidth, kHeight));
    gFramework = &screen_.framework;
    plat::SetTickSourceForTesting([] { return gTicks; });
    settings_ = std::make_unique<SettingsStore>();
    settings_->SetDefaults();  // the fresh start's settings: the default aircraft list
    std::strcpy(settings_->terrainName, GetParam().terrain);
    settings_->mp3Config->enabled = 0;
    gSettings = settings_.get();
    gSceneObjects = SceneObjectHooks{};
    gFrameHooks = DefaultFrameHooks();
    Start();
  }
  void TearDown() override {
    gWorld.Release();
    gSceneObjects = SceneObjectHooks{};
    gWorld.FreeGrids();
    gSettings = nullptr;
    settings_.reset();
    gFramework = nullptr;
    screen_.Close();
    plat::SetTickSourceForTesting(nullptr);
    data_.Remove();
  }

  void Start() {
    plat::SeedRand(GetParam().seed);
    ASSERT_EQ(gWorld.Init(), 1);
    ASSERT_NE(gGroups, nullptr);
    ASSERT_GT(gGroups->leaderCount, 0);
    fleet_ = gGroups->IndexOf(gGroups->leaders[static_cast<size_t>(gGroups->leaderCount - 1)]);  // made last
  }

  // Runs the scene's frames for that many seconds, watching the fight.
  void Run(float seconds, Watch& w) {
    for (int f = 0; f < static_cast<int>(seconds * 1000.0f / kFrameMs); ++f) {
      gTicks += kFrameMs;
      ASSERT_EQ(RenderSceneFrame(screen_.objects), plat::kOk);
      Observe(w);
    }
  }

  void Observe(Watch& w) {
    const GroupInstance* fleet = gGroups->At(fleet_);
    bool red = false, blue = false;
    for (int32_t i = 0; i < gGroups->leaderCount; ++i) {
      const GroupInstance* g = gGroups->leaders[static_cast<size_t>(i)];
      if (!g->active || g->aliveMembers <= 0) continue;
      red |= g->side == 1, blue |= g->side == 2;
      w.fleetTargeted |= g->targetGroup == fleet;
    }
    w.bothSides |= red && blue;
    w.fleetTargets |= fleet->targetGroup != nullptr && fleet->targetGroup->side == 1;
    int shells = 0, missiles = 0;
    for (int i = 0; i < gProjectiles->activeCount; ++i)
      ++(gProjectiles->active[i]->kind == kProjectileShell ? shells : missiles);
    w.shells = std::max(w.shells, shells);
    w.missiles = std::max(w.missiles, missiles);
    w.hitUnits = w.destroyed = 0;
    for (int id = 1; id <= gWorld.unitCount; ++id) {
      const SceneUnit& u = *gWorld.units[static_cast<size_t>(id)];
      w.hitUnits += u.hitPoints < kUnitFullHitPoints;
      w.destroyed += u.hitPoints <= 0;
      if (Ground(u) && !w.groundStart.count(id)) w.groundStart[id] = u.position;
    }
  }

  DataSetFolder data_;
  OffscreenFramework screen_;
  std::unique_ptr<SettingsStore> settings_;
  int32_t fleet_ = -1;
};

TEST_P(OpeningSceneTest, TheFleetMeetsTheOtherSideWithinAMinute) {
  // What the start-up made: the group file's side on the ground and in the
  // air, and the fleet of the settings' aircraft. (The roads laid after the
  // groups raise the ground under some vehicles; their first step puts them
  // on it: a second of frames updates every unit.)
  Watch w;
  Run(1.0f, w);
  int tanks = 0, airOthers = 0;
  for (int32_t i = 0; i < gGroups->leaderCount; ++i) {
    const GroupInstance& g = *gGroups->leaders[static_cast<size_t>(i)];
    if (g.side != 1) continue;
    (g.kind ? airOthers : tanks) += 1;
    for (const SceneUnit* u : g.allMembers) {
      ASSERT_NE(u, nullptr);
      EXPECT_EQ(Ground(*u), g.kind == 0) << "group " << i;
      if (!Ground(*u)) continue;
      EXPECT_EQ(u->airborne, 0);
      EXPECT_NEAR(u->position.y, GroundAt(u->position.x, u->position.z), 0.5f) << "on the ground";
    }
  }
  EXPECT_GE(tanks, 5);
  EXPECT_GE(airOthers, 1);
  const GroupInstance& fleet = *gGroups->At(fleet_);
  ASSERT_EQ(fleet.side, 2);
  ASSERT_GT(fleet.aliveMembers, 0);

  Run(59.0f, w);
  EXPECT_TRUE(w.bothSides);
  EXPECT_TRUE(w.fleetTargets) << "the fleet picked a group of the other side";
  EXPECT_TRUE(w.fleetTargeted) << "the other side picked the fleet";
  EXPECT_GT(w.shells, 0);
  EXPECT_GT(w.missiles, 0);
  EXPECT_GT(w.hitUnits, 0);
  // The vehicles drive their routes: most of them are far from where they started.
  std::vector<float> moved;
  for (const auto& [id, start] : w.groundStart)
    moved.push_back(Horizontal(gWorld.units[static_cast<size_t>(id)]->position, start));
  ASSERT_FALSE(moved.empty());
  std::sort(moved.begin(), moved.end());
  EXPECT_GT(moved[moved.size() / 2], 300.0f) << "median distance driven";
  std::printf("%s seed %u: shells %d missiles %d hit %d destroyed %d, driven median %.0f max %.0f\n",
              GetParam().terrain, GetParam().seed, w.shells, w.missiles, w.hitUnits, w.destroyed, moved[moved.size() / 2],
              moved.back());
}

// A group as saved, to compare with the one loaded.
struct Saved {
  int32_t row, side, isLeader, memberCount, totalMembers, aliveMembers;
  bool air;
  Vector3 position;
  float heading;
  std::vector<bool> live;  // per own member slot
};

// The save in the middle of the fight, over one fresh start.
class OpeningSceneSaveTest : public OpeningSceneTest {};

TEST_P(OpeningSceneSaveTest, ASaveInTheFightComesBackAsSaved) {
  Watch w;
  Run(40.0f, w);
  // The fight has taken some members: saved as gone.
  std::vector<Saved> saved;
  for (int32_t i = 0; i < gGroups->count; ++i) {
    const GroupInstance& g = *gGroups->At(i);
    Saved s{g.row, g.side, g.isLeader, g.memberCount, g.totalMembers, g.aliveMembers,
            g.kind != 0, g.position, g.heading, {}};
    const SceneUnit* firstLive = nullptr;
    for (int k = 0; k < g.memberCount; ++k) {
      const SceneUnit* u = g.MemberUnit(k);
      s.live.push_back(u && u->hitPoints > 0);
      if (s.live.back() && !firstLive) firstLive = u;
    }
    if (!g.isLeader && firstLive) {
      EXPECT_EQ(Horizontal(firstLive->position, g.position), 0.0f) << "sub-group " << i << " moves with its members";
    }
    saved.push_back(std::move(s));
  }
  // Live members counted through each tree, from the bottom up; a leader's
  // own count was kept by every kill.
  for (int32_t i = gGroups->count - 1; i >= 0; --i) {
    Saved& s = saved[static_cast<size_t>(i)];
    const GroupInstance& g = *gGroups->At(i);
    s.aliveMembers = static_cast<int32_t>(std::count(s.live.begin(), s.live.end(), true));
    for (int j = 0; j < g.subGroupCount; ++j) s.aliveMembers += saved[static_cast<size_t>(g.subGroups[j])].aliveMembers;
    if (g.isLeader) {
      EXPECT_EQ(s.aliveMembers, g.aliveMembers) << "group " << i;
    }
  }
  ASSERT_GT(w.destroyed, 0) << "the fight has taken some members";
  gWorld.SaveDefaultMap();

  // The next start reads the file saved (and makes a fleet of its own after it).
  gWorld.Release();
  Start();
  ASSERT_GT(gGroups->count, static_cast<int32_t>(saved.size()));
  int destroyedBack = 0;
  for (int32_t i = 0; i < static_cast<int32_t>(saved.size()); ++i) {
    const Saved& s = saved[static_cast<size_t>(i)];
    const GroupInstance& g = *gGroups->At(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(g.row, s.row);
    EXPECT_EQ(g.side, s.side);
    EXPECT_EQ(g.isLeader, s.isLeader);
    EXPECT_EQ(g.kind != 0, s.air);
    EXPECT_EQ(g.memberCount, s.memberCount);
    EXPECT_EQ(g.totalMembers, s.totalMembers);
    EXPECT_EQ(g.aliveMembers, s.aliveMembers);
    EXPECT_FLOAT_EQ(g.position.x, s.position.x);
    EXPECT_FLOAT_EQ(g.position.z, s.position.z);
    // Each own member of the kind saved, at its formation place, or gone.
    int k = 0;
    ForEachDefinitionMember(g.row, [&](int32_t type, float dx, float dy, float dz) {
      if (type >= kFirstGroupId || k >= s.memberCount) return;
      const SceneUnit* u = g.MemberUnit(k);
      const bool live = s.live[static_cast<size_t>(k++)];
      destroyedBack += !live;
      ASSERT_EQ(u != nullptr, live) << "member " << k - 1;
      if (!u) return;
      const FormationPlace p = PlaceOf(dx, dz, s.heading);
      EXPECT_NEAR(u->position.x, s.position.x + p.rx, 0.05f);
      EXPECT_NEAR(u->position.z, s.position.z + p.rz, 0.05f);
      EXPECT_EQ(u->modelIndex, type);
      EXPECT_EQ(Ground(*u), !s.air);
      if (s.air) {
        EXPECT_GE(u->position.y, s.position.y + dy - 0.05f) << "in the air where it flew";
      }
    });
  }
  EXPECT_GT(destroyedBack, 0) << "members destroyed before the save stay gone";
  // The reloaded scene runs on, its vehicles on the ground.
  Run(1.0f, w);
  for (int32_t i = 0; i < static_cast<int32_t>(saved.size()); ++i)
    for (const SceneUnit* u : gGroups->At(i)->allMembers)
      if (u && Ground(*u)) {
        EXPECT_EQ(u->airborne, 0);
        EXPECT_NEAR(u->position.y, GroundAt(u->position.x, u->position.z), 0.5f) << "group " << i;
      }
}

std::string Name(const ::testing::TestParamInfo<FreshStart>& info) {
  return std::string(std::strcmp(info.param.terrain, "bmp") == 0 ? "Picture" : info.param.terrain) +
         "Seed" + std::to_string(info.param.seed);
}
INSTANTIATE_TEST_SUITE_P(FreshStarts, OpeningSceneTest,
                         ::testing::Values(FreshStart{1, "Default2"}, FreshStart{777, "Default2"},
                                           FreshStart{777, "bmp"}),
                         Name);
INSTANTIATE_TEST_SUITE_P(FreshStart, OpeningSceneSaveTest,
                         ::testing::Values(FreshStart{777, "Default2"}), Name);

}  // namespace
