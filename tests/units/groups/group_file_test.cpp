// The group file: its byte layout, a save and load that respawns the members
// from their definitions, and damaged files that leave the manager alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/sys/paths.h"
#include "tests/units/groups/groups_fixture.h"

namespace {

namespace fs = std::filesystem;

// Offsets of the image fields the cases change.
constexpr size_t kImages = kGroupFileHeaderSize;  // plus 4 x count address words
// These offsets count from the start of one group's image, not of the file, so a case adds
// Image(i, n) first. kPosition is the x; the z lies 8 bytes further on.
constexpr size_t kRow = 8, kActive = 28, kRouteLength = 1840, kRouteCursor = 1844,
                 kMemberCount = 1852, kAliveMembers = 1860, kSubGroupCount = 1864,
                 kSubGroups = 1868, kPosition = 1944, kName = 2044;

// Little-endian: bytes 28 08 00 00 give 0x828 = 2088. The top byte is made unsigned before the
// shift, since 0x80 or more shifted by 24 would not fit an int. The caller makes sure that four
// bytes exist at the offset.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
// Overwrites four bytes in place and leaves the file's length as it is, so a case damages one word
// at a time: 1001 is written as E9 03 00 00.
void Put(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
// Copies the bits instead of converting the value, so a NaN reaches the file as a NaN.
void PutF(std::vector<uint8_t>& b, size_t at, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put(b, at, v);
}
float F32(const std::vector<uint8_t>& b, size_t at) {
  const uint32_t v = U32(b, at);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

class GroupFileTest : public GroupsTest {
 protected:
  void SetUp() override {
    GroupsTest::SetUp();
    // The process id in the name keeps test runs at the same time out of each other's folder. The
    // "maps" folder has to be there before a save, and the current folder has to be set because
    // the tests look for the saved file under it.
    folder_ = fs::temp_directory_path() / ("sky-groups-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "maps");
    ASSERT_TRUE(plat::SetCurrentFolder(folder_.string()));
  }
  void TearDown() override {
    fs::remove_all(folder_);
    GroupsTest::TearDown();
  }
  // The file's offset of group i's image in a file of n groups.
  static size_t Image(int i, int n) { return kImages + 4 * n + kGroupInstanceImageSize * i; }
  // A fresh world, manager and definitions, as at the next start.
  void Restart() {
    // References to groups or units taken before this call dangle after it, so the tests copy the
    // values they compare later, such as positions, before they restart.
    delete gGroups;
    gGroups = new GroupManager;
    gHeightGrid = gWorld.AllocateGrids();  // the old units go
  }
  // A failed read only marks the test as failed and still returns the bytes, so a caller that goes
  // on to index them has to check the size first.
  std::vector<uint8_t> ReadFile() {
    std::vector<uint8_t> b;
    EXPECT_TRUE(plat::ReadWholeFile(kGroupFileName, b, 1 << 22));
    return b;
  }

  fs::path folder_;
};

TEST_F(GroupFileTest, EmptyManagerSavesFortyBytesAndLoadsBackEmpty) {
  gGroups->retargetCursor = 0;
  ASSERT_EQ(gGroups->Save(), 0);
  const std::vector<uint8_t> b = ReadFile();
  // With no groups there are no address words and no images, so the header is the whole file. This
  // stops the test on a short file, before the words below are read past its end.
  ASSERT_EQ(b.size(), 40u);
  EXPECT_EQ(U32(b, 0), 40u);
  EXPECT_EQ(U32(b, 8), 0u);
  EXPECT_EQ(U32(b, 16), 1000u) << "capacity";
  EXPECT_EQ(U32(b, 24), 1u) << "enabled";
  EXPECT_EQ(U32(b, 28), 0u) << "pointer words are 0";
  Restart();
  ASSERT_EQ(gGroups->Load(), 0);
  EXPECT_EQ(gGroups->count, 0);
  EXPECT_EQ(gGroups->leaderCount, 0);
  EXPECT_FALSE(fs::exists(folder_ / "maps" / "spgroups.nck.tmp"));
}

TEST_F(GroupFileTest, TheScenesSaveWritesTheGroupFileAndIsQuietWhereItCannot) {
  ASSERT_EQ(gGroups->CreateGroup(1, 26, 8000, -6000, 1.0f, nullptr), 1);
  ASSERT_EQ(gWorld.SaveDefaultMap(), 0);
  // The image is built a second time here and has to match the file byte for byte, so a build may
  // neither change the manager nor leave bytes unset.
  EXPECT_EQ(ReadFile(), gGroups->BuildFileImage());
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "maps"), fs::directory_iterator()), 1)
      << "no temporary left beside it";
  Restart();
  gGroups->Load();
  EXPECT_EQ(gGroups->count, 1);
  EXPECT_EQ(gGroups->At(0)->totalMembers, 6);

  // Where the file cannot be written (here "maps" is a file, which stops
  // even root) the save is quiet, leaves no temporary and the scene goes on.
  fs::remove_all(folder_ / "maps");
  std::ofstream(folder_ / "maps") << "not a folder";
  EXPECT_EQ(gWorld.SaveDefaultMap(), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
  // Twelve bytes is the length of "not a folder": the failed save has not touched the file that
  // stands in its way.
  EXPECT_EQ(fs::file_size(folder_ / "maps"), 12u);
}

TEST_F(GroupFileTest, ImageHoldsEachFieldAtItsOffset) {
  // Row 1 is one unit and three groups of row 0, which has three members. That makes 4 groups, the
  // leader first, and 1 + 3 * 3 = 10 units, the numbers checked below.
  ASSERT_EQ(gGroups->CreateGroup(1, 1, 4000, -4000, 0.5f, nullptr), 1);
  GroupInstance& g = *gGroups->At(0);
  g.AppendWaypoint(5000, -6000);
  std::strcpy(g.name, "Blue Five");
  g.isNamed = 1;
  // Gives the group a pointer that is not null, so that the zeros read at the pointer words below
  // show that addresses stay out of the file.
  g.targetGroup = &g;
  const std::vector<uint8_t> b = gGroups->BuildFileImage();
  const int n = 4;
  // Each group adds 2080 bytes: its 4-byte address word and an image of 2076, the size that the
  // image's own second word repeats.
  ASSERT_EQ(b.size(), 40u + 2080u * n);
  EXPECT_EQ(U32(b, 0), b.size());
  EXPECT_EQ(U32(b, 12), 1u) << "leader count";
  for (int i = 0; i < n; ++i) EXPECT_EQ(U32(b, kImages + 4 * i), 0u) << "address word " << i;
  const size_t at = Image(0, n);
  EXPECT_EQ(U32(b, at + 0), 0u);
  EXPECT_EQ(U32(b, at + 4), 2076u);
  EXPECT_EQ(U32(b, at + kRow), 1u);
  EXPECT_EQ(U32(b, at + 16), 1u) << "leader";
  EXPECT_EQ(U32(b, at + 40), uint32_t(g.memberUnits[0]));
  // The route starts at 240 with 8 bytes a point, x then z. The first appended waypoint is point
  // 1, not point 0, so it lies at 248 and 252.
  EXPECT_FLOAT_EQ(F32(b, at + 240 + 8), 5000);  // route point 1
  EXPECT_FLOAT_EQ(F32(b, at + 240 + 12), -6000);
  EXPECT_EQ(U32(b, at + kRouteLength), 1u);
  EXPECT_EQ(U32(b, at + kMemberCount), 1u);
  EXPECT_EQ(U32(b, at + 1856), 10u) << "total members";
  EXPECT_EQ(U32(b, at + kSubGroupCount), 3u);
  // Sub-groups are stored as indexes into the manager's groups, which still hold after a restart,
  // where a pointer would not.
  EXPECT_EQ(U32(b, at + kSubGroups), 1u);
  EXPECT_FLOAT_EQ(F32(b, at + 1928), 0.5f);
  EXPECT_FLOAT_EQ(F32(b, at + kPosition), 4000);
  EXPECT_FLOAT_EQ(F32(b, at + 1984), 1.0f);
  for (size_t p = 2004; p < 2036; p += 4) EXPECT_EQ(U32(b, at + p), 0u) << "pointer at " << p;
  EXPECT_EQ(U32(b, at + 2036), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[at + kName]), "Blue Five");
}

TEST_F(GroupFileTest, LoadRespawnsTheMembersAndKeepsTreeRouteAndTargets) {
  ASSERT_EQ(gGroups->CreateGroup(1, 1, 4000, -4000, 0.0f, nullptr), 1);
  ASSERT_EQ(gGroups->CreateGroup(1, 26, 8000, -6000, 1.0f, nullptr), 1);
  // The three calls make groups 0 to 3, group 4 and group 5, with 10, 6 and 3 members. The indexes
  // used below rest on this order.
  ASSERT_EQ(gGroups->CreateGroup(1, 0, 6000, -3000, 0.0f, nullptr), 1);
  GroupInstance& a = *gGroups->At(0);
  a.AppendWaypoint(5000, -5000);
  a.AppendWaypoint(6000, -5500);
  a.routeCursor = 1;
  a.targetPoint = {7000, 3, -7000};
  a.hasTargetPoint = 1;
  std::strcpy(a.name, "North");
  a.isNamed = 1;
  a.targetGroup = gGroups->At(4);
  // The first tree flies (its members' airborne word); the second drives.
  for (int i = 0; i < 4; ++i) gGroups->At(i)->kind = -1;
  // The third group lost every member before the save.
  GroupInstance& lost = *gGroups->At(5);
  // With both words at 0 the load spawns nothing for this group, so 16 units come back of the 19
  // created.
  lost.active = 0;
  lost.aliveMembers = 0;
  gGroups->enabled = 0;
  gGroups->Save();
  const Vector3 bPosition = gGroups->At(4)->position;

  Restart();
  // The new units' ids have to start at 1, because the check of the type names below tells the two
  // trees apart by id.
  ASSERT_EQ(gWorld.unitCount, 0);
  // The names have to be set before the load, which hands them out as it spawns the members.
  SetAircraft({"F16", "Su27", "F16"});
  gGroups->Load();
  ASSERT_EQ(gGroups->count, 6);
  ASSERT_EQ(gGroups->leaderCount, 3);
  EXPECT_EQ(gGroups->enabled, 0);
  EXPECT_EQ(gWorld.unitCount, 10 + 6) << "the first two trees respawned";

  GroupInstance& la = *gGroups->At(0);
  EXPECT_EQ(la.totalMembers, 10);
  EXPECT_EQ(la.aliveMembers, 10);
  ASSERT_EQ(la.allMembers.size(), 10u);
  for (SceneUnit* u : la.allMembers) {
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->group, &la);
    EXPECT_EQ(u->hitPoints, kUnitFullHitPoints);
  }
  EXPECT_FLOAT_EQ(la.MemberUnit(0)->position.x, 4000) << "member 0 stands at the group";
  // The air group's members are the settings' aircraft in order, round
  // again; the ground group's of a ground type (none is loaded here: the
  // default type).
  const char* const expected[] = {"F16.cu", "Su27.cu", "F16.cu"};
  // Ids 1 to 10 are the air tree. Three names go round ten members, so id 4 takes (4 - 1) % 3 = 0,
  // "F16.cu" again, and so does id 10.
  for (int id = 1; id <= gWorld.unitCount; ++id)
    EXPECT_EQ(static_cast<NamedTestUnit*>(gWorld.units[id])->typeName, id <= 10 ? expected[(id - 1) % 3] : "")
        << id;
  // A top group is its own parent, so a walk up the tree ends where parent points back to the
  // group itself, not at null.
  EXPECT_EQ(la.parent, &la);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(gGroups->At(la.subGroups[j])->parent, &la);
  EXPECT_EQ(la.routeLength, 2);
  EXPECT_EQ(la.routeCursor, 1);
  EXPECT_FLOAT_EQ(la.route[2].z, -5500);
  EXPECT_EQ(la.hasTargetPoint, 1);
  EXPECT_FLOAT_EQ(la.targetPoint.x, 7000);
  EXPECT_STREQ(la.name, "North");
  EXPECT_EQ(la.targetGroup, nullptr) << "targets are picked again";
  ASSERT_NE(la.marker, nullptr);

  GroupInstance& lb = *gGroups->At(4);
  EXPECT_EQ(lb.side, 2);
  EXPECT_EQ(lb.totalMembers, 6);
  EXPECT_FLOAT_EQ(lb.position.x, bPosition.x);
  EXPECT_FLOAT_EQ(lb.heading, 1.0f);
  EXPECT_EQ(gGroups->At(5)->active, 0);
  EXPECT_EQ(gGroups->At(5)->totalMembers, 3) << "a destroyed group comes back with its count";
  EXPECT_EQ(gGroups->At(5)->aliveMembers, 0) << "and no member";

  // The loaded groups run: re-targeting and route following.
  gGroups->enabled = 1;
  for (int i = 0; i < 3; ++i) gGroups->UpdateAll(0.02f);
}

TEST_F(GroupFileTest, DestroyedMembersStayGoneAndSubGroupsComeBackWhereTheyWere) {
  // A platoon leader and three platoons of three (groups 0 to 3).
  ASSERT_EQ(gGroups->CreateGroup(1, 1, 4000, -4000, 0.0f, nullptr), 1);
  GroupInstance& platoon = *gGroups->At(1);
  // The unit is destroyed by hand, so the top group's count is lowered by hand too, from 10 to 9.
  // The platoon's own count is not touched here, yet has to read 2 after the load.
  platoon.MemberUnit(1)->hitPoints = 0;
  gGroups->At(0)->aliveMembers -= 1;
  // The third platoon has driven off; the next update follows it.
  GroupInstance& moved = *gGroups->At(3);
  for (int k = 0; k < moved.memberCount; ++k) moved.MemberUnit(k)->position.x += 1500.0f;
  // This update has to come before the save: it moves the group's position to its first member,
  // and that position is where the load puts the platoon.
  gGroups->UpdateAll(0.02f);
  const Vector3 there = moved.MemberUnit(0)->position;
  EXPECT_FLOAT_EQ(moved.position.x, there.x) << "a sub-group keeps its members' place";
  gGroups->Save();

  Restart();
  gGroups->Load();
  EXPECT_EQ(gWorld.unitCount, 9) << "the destroyed member is not respawned";
  const GroupInstance& p = *gGroups->At(1);
  EXPECT_EQ(p.memberCount, 3);
  EXPECT_NE(p.MemberUnit(0), nullptr);
  EXPECT_EQ(p.MemberUnit(1), nullptr) << "its slot stays empty";
  EXPECT_NE(p.MemberUnit(2), nullptr);
  // A member's place in the formation goes by its slot number. Closing the gap would move member 2
  // into slot 1 and so to another place.
  EXPECT_FLOAT_EQ(p.MemberUnit(2)->position.z, p.position.z - 30.0f) << "the others keep their places";
  EXPECT_EQ(p.totalMembers, 3);
  EXPECT_EQ(p.aliveMembers, 2);
  EXPECT_EQ(gGroups->At(0)->totalMembers, 10);
  EXPECT_EQ(gGroups->At(0)->aliveMembers, 9);
  // The list keeps its full length although only nine units exist, so its size says nothing about
  // how many are alive.
  EXPECT_EQ(gGroups->At(0)->allMembers.size(), 10u);
  const GroupInstance& m = *gGroups->At(3);
  EXPECT_FLOAT_EQ(m.position.x, there.x);
  EXPECT_FLOAT_EQ(m.MemberUnit(0)->position.x, there.x) << "respawned where the platoon was";
  for (int k = 0; k < 3; ++k) EXPECT_EQ(m.MemberUnit(k)->airborne, 0) << "a ground group stands";
  // Runs an update over a platoon with an empty slot, which the group code has to step over.
  gGroups->UpdateAll(0.02f);
}

TEST_F(GroupFileTest, FilesThatDoNotFitLeaveTheManagerAlone) {
  ASSERT_EQ(gGroups->CreateGroup(1, 1, 4000, -4000, 0.0f, nullptr), 1);  // 4 groups
  // The good image has 40 + 4 * 2080 = 8360 bytes. The cases "size word off" and "count for more
  // than the bytes" each describe a file of five groups, 10440 bytes, and so disagree with its
  // real length.
  const std::vector<uint8_t> good = gGroups->BuildFileImage();
  const int n = 4;
  // NaN and -3e38 need separate checks: the second is a finite number, so a test for NaN alone
  // would let it through.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Some cases break a fixed limit by one, others a rule of the tree: a sub-group's index is above
  // its group's and below the count, and exactly one group claims it. Index 0 in group 0 would
  // make the group its own child; a count of 2 leaves group 3 without a parent. Four members or
  // four sub-groups are within the limits but more than the row defines.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"shorter than the header", [](auto& b) { b.resize(39); }},
      {"one byte short", [](auto& b) { b.pop_back(); }},
      {"one byte long", [](auto& b) { b.push_back(0); }},
      {"size word off", [](auto& b) { Put(b, 0, U32(b, 0) + 2080); }},
      {"count above capacity", [](auto& b) { Put(b, 8, 1001); }},
      {"negative count", [](auto& b) { Put(b, 8, 0xFFFFFFFF); }},
      {"count for more than the bytes", [](auto& b) { Put(b, 8, 5); }},
      {"record of another size", [](auto& b) { Put(b, Image(1, 4) + 4, 2080); }},
      {"row outside the table", [](auto& b) { Put(b, Image(0, 4) + kRow, 500); }},
      {"negative row", [](auto& b) { Put(b, Image(0, 4) + kRow, 0xFFFFFFFF); }},
      {"51 members", [](auto& b) { Put(b, Image(1, 4) + kMemberCount, 51); }},
      {"more members than defined", [](auto& b) { Put(b, Image(1, 4) + kMemberCount, 4); }},
      {"16 sub-groups", [](auto& b) { Put(b, Image(0, 4) + kSubGroupCount, 16); }},
      {"more sub-groups than defined", [](auto& b) { Put(b, Image(0, 4) + kSubGroupCount, 4); }},
      {"sub-group outside the file", [](auto& b) { Put(b, Image(0, 4) + kSubGroups, 4); }},
      {"sub-group before its group", [](auto& b) { Put(b, Image(0, 4) + kSubGroups, 0); }},
      {"sub-group claimed twice", [](auto& b) { Put(b, Image(0, 4) + kSubGroups + 4, 1); }},
      {"sub-group nobody claims", [](auto& b) { Put(b, Image(0, 4) + kSubGroupCount, 2); }},
      {"leader claimed as a sub-group", [](auto& b) { Put(b, Image(3, 4) + 16, 1); }},
      {"position not a number", [nan](auto& b) { PutF(b, Image(2, 4) + kPosition, nan); }},
      {"position beyond any terrain", [](auto& b) { PutF(b, Image(2, 4) + kPosition + 8, -3e38f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = good;
    c.damage(b);
    std::string why;
    // Loading is all or nothing: the whole image has to be checked before the first unit is
    // spawned or the first group replaced. The manager is shared by all the cases, so a change
    // left by one would also upset the next.
    const int units = gWorld.unitCount;
    EXPECT_FALSE(gGroups->LoadFileImage(b.data(), b.size(), &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(gGroups->count, n);
    EXPECT_EQ(gGroups->leaderCount, 1);
    EXPECT_EQ(gWorld.unitCount, units) << "no unit spawned";
  }
  // Through the file: a damaged one is ignored, the manager goes on as it was.
  std::vector<uint8_t> b = good;
  Put(b, 8, 1001);
  ASSERT_TRUE(plat::WriteFileAtomically(kGroupFileName, b.data(), b.size()));
  // Load returns 0 for a refused file as well, so its result does not tell a caller whether the
  // groups were replaced.
  EXPECT_EQ(gGroups->Load(), 0);
  EXPECT_EQ(gGroups->count, n);
}

TEST_F(GroupFileTest, OddRoutesAndCountsAreMendedOnLoad) {
  ASSERT_EQ(gGroups->CreateGroup(1, 0, 4000, -4000, 0.0f, nullptr), 1);
  gGroups->At(0)->AppendWaypoint(5000, -5000);
  const std::vector<uint8_t> good = gGroups->BuildFileImage();
  // These values do not make the load fail. A route with a bad length or cursor is dropped whole,
  // to length 0, while a cursor equal to the length is still valid, as in the first case. The
  // alive count comes out as the three members spawned, even where the file says 40.
  struct Case {
    const char* what;
    uint32_t routeLength, routeCursor, alive;
    int expectedLength;
  } cases[] = {
      {"a whole route", 1, 1, 3, 1},
      {"200 waypoints", 200, 0, 3, 0},
      {"cursor past the end", 1, 2, 3, 0},
      {"negative length", 0xFFFFFFFF, 0, 3, 0},
      {"more alive than members", 1, 0, 40, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = good;
    Put(b, Image(0, 1) + kRouteLength, c.routeLength);
    Put(b, Image(0, 1) + kRouteCursor, c.routeCursor);
    Put(b, Image(0, 1) + kAliveMembers, c.alive);
    // Each case loads into an empty manager and world, so the counts below come from this image
    // alone.
    Restart();
    std::string why;
    ASSERT_TRUE(gGroups->LoadFileImage(b.data(), b.size(), &why)) << why;
    const GroupInstance& g = *gGroups->At(0);
    EXPECT_EQ(g.routeLength, c.expectedLength);
    EXPECT_LE(g.routeCursor, g.routeLength);
    EXPECT_EQ(g.aliveMembers, 3);
    EXPECT_EQ(g.totalMembers, 3);
  }
  // An inactive group brings no members and runs no update.
  std::vector<uint8_t> b = good;
  Put(b, Image(0, 1) + kActive, 0);
  Restart();
  // The reason is optional: a caller that does not want it passes null.
  ASSERT_TRUE(gGroups->LoadFileImage(b.data(), b.size(), nullptr));
  EXPECT_EQ(gWorld.unitCount, 0);
  gGroups->UpdateAll(0.1f);
}

}  // namespace
