// The group definition table: the model name list resolved to mesh indices
// and the 102 built-in formations, kept as data rows in the order of their ids.
#include "units/group_definitions.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "units/mesh_table.h"

// Turns compact rows of data into the lookup arrays of GroupDefinitionTable. BuildAll first
// resolves the model names to mesh indices, then allocates empty rows, then walks the definitions
// in order, expanding each into a flat member list and passing it with its offset pattern to
// AddGroup, which fills one row and advances nextId. A group's id is therefore its row plus 50000,
// and a member value from 50000 up points to another row instead of a mesh. The name resolution
// has to come first because the expanded lists are made of its results.
GroupDefinitionTable* gGroupDefs = nullptr;

// Positions matter here: modelIndex runs parallel to this list, and the kModel constants in the
// header are indices into it, such as 7 for 59.x and 87 for Cone.x. Inserting or reordering a name
// shifts every later position. The array has a fixed size, so dropping a name without lowering
// kModelNameCount leaves a null pointer at the end, which the strcmp in ModelPosition could reach.
const char* const kModelNameList[kModelNameCount] = {
    "107.x", "122.x", "130RCKET.x", "152.x", "155.x", "2_tower.x",
    "3_tower.x", "59.x", "63.x", "81_.x", "A10.x", "A5.x",
    "Ah64.x", "antitank.x", "B6.x", "BIGBIRD.x", "BRIDGE.x", "D37.x",
    "d_mount.x", "DRAGON.x", "E2.x", "Ea6b.x", "F117.x", "F15.x",
    "F8ii.x", "FIREGOD.x", "GUNRADAR.x", "J13.x", "LUOXJ.x", "Luoxj_s.x",
    "m_AIM9.x", "m_hatchet.x", "M_redarw.x", "M_SMRTB.x", "M1A1.x", "M2.x",
    "M270.x", "M3.x", "OH58d.x", "sensor.x", "SNKEMESH.x", "S_CONE.x",
    "S_MINE.x", "S_redh.x", "S_whiteh.x", "TOW.x", "USradar.x", "visit.x",
    "Z9.x", "230H.x", "81244.x", "CIVI01.x", "CIVI01_2.x", "CIVI01_3.x",
    "CIVI02.x", "GVERMENT.x", "PARTY.x", "REDHOUSE.x", "TELECOM.x", "TRNINGC1.x",
    "TRNINGC2.x", "TRNSTATN.x", "TVSTATON.x", "TVTOWER.x", "100MOAT.x", "100RUN.x",
    "122MOAT.x", "122RUN.x", "130MOAT.x", "130RUN.x", "BRIDGE1.x", "BRIDGE2.x",
    "D37MOAT.x", "HORSE_H.x", "KPL.x", "KPYB.x", "KZLZ.x", "LCAC.x",
    "MOAT.x", "SOLDER.x", "TARGET1.x", "TARGET2.x", "TARGET3.x", "UH_60.x",
    "VILLAGE1.x", "VILLAGE2.x", "W_MINE.x", "Cone.x", "Hunter.x", "Szlz.x",
    "U2.x", "F16.x", "ftankhao.x", "ftankba.x", "treepark.x", "parkting.x",
    "parkpai.x", "zzc.x", "hgc.x", "qcc.x", "oil1.x", "oil2.x",
    "oil3.x", "91uq.x", "91u.x", "91uh.x", "91uz.x", "91uyz.x",
    "kdk.x", "kdk2.x", "kdk3.x", "NAME1.x", "name2.x", "name3.x",
    "name4.x", "name5.x", "name6.x", "name7.x", "name8.x", "name9.x",
    "name10.x", "name11.x", "name12.x", "name13.x", "name14.x", "name15.x",
    "name16.x", "name17.x", "name18.x", "name19.x", "name20.x", "name21.x",
    "name22.x", "name23.x", "name24.x", "name25.x", "name26.x", "name27.x",
    "name28.x", "name29.x", "name30.x", "name31.x", "name32.x", "name33.x",
    "name34.x", "name35.x", "name36.x", "name37.x", "name38.x", "name39.x",
    "name40.x", "name41.x", "name42.x", "name43.x", "name44.x", "name45.x",
    "name46.x", "name47.x", "name48.x", "name49.x", "name50.x", "name51.x",
    "name52.x", "name53.x", "name54.x", "name55.x", "name56.x", "name57.x",
    "name58.x", "name59.x", "name60.x", "name61.x", "name62.x", "name63.x",
    "name64.x", "name65.x", "name66.x", "name67.x", "name68.x",
};

namespace {

// Offset patterns: x, z per member, or x, y, z where the pattern has heights.
struct Pattern {
  // Selects the stride used to read the offsets: three floats per member when true, two when
  // false, in which case every height is stored as 0.
  bool withHeights;
  std::vector<float> offsets;
};

// Definitions refer to these by index, so a new pattern belongs at the end. A pattern needs at
// least as many offsets as its definitions have members, because only a raw pointer is handed on
// and the length is not checked. Pattern 1 has three x, z pairs and so serves three members at x
// 0, -30 and 30.
const Pattern kPatterns[40] = {
    {},
    {false, {0, 0, -30, 0, 30, 0}},
    {false, {0, 0, 0, 50, -100, -50, 100, -50}},
    {false, {0, 0, 0, 300, -500, -300, 500, -300}},
    {false, {-60, 60, 0, 60, 60, 60, -60, -60, 0, -60, 60, -60}},
    {false, {0, 300, -500, -300, 500, -300}},
    {false, {0, 0, -60, 0, 60, 0}},
    {false, {0, 0, -50, 0, 50, 0}},
    {false, {-600, 100, -200, 100, 200, 100, 600, 100, 400, -100, -400, -100}},
    {false, {-15, 30, -45, 0, 15, 0, 45, -30}},
    {false, {15, 30, -15, 0, 45, 0, -45, -30, 15, -45}},
    {false, {-45, 45, -15, 15, 15, -15, 45, -45}},
    {false, {0, 50, 0, 150, -150, -150, 150, -150}},
    {false, {-100, 50, 0, 50, 100, 50, -200, -50, -100, -50, 0, -50, 100, -50, 200, -50}},
    {false, {0, 0, -500, -300, 500, -300}},
    {false, {0, 50, 50, -50, 0, -50, -50, -50}},
    {false, {0, 0, -60, 0, -30, 0, 30, 0, 60, 0, 90, 0}},
    {false, {0, 0, 15, 30, -30, 0, 30, 0, -15, -30, 15, -30}},
    {false, {0, 0, 50, -50}},
    {true, {0, 5, 0, -105, 6, 0, -49, 5.5f, 0, 56, 4.3f, 0, 105, 5.2f, 0,
            21, 30, 25, -84, 31, 25, -28, 30.5f, 25, 77, 29.3f, 25, 126, 30.2f, 25,
            0, 55, 50, -105, 56, 50, -49, 55.5f, 50, 56, 54.3f, 50, 105, 55.2f, 50}},
    {false, {0, 0}},
    {false, {0, 0, -45, 30, -15, 30, 15, 30, 45, 30, -60, 0, -30, 0, -75, 30,
             30, 0, 60, 0, -75, -30, -45, -30, -15, -30, 15, -30, 45, -30}},
    {false, {0, 0, -150, 0, -100, 0, -50, 0, 50, 0, 100, 0, 150, 0, 200, 0}},
    {false, {0, 0, 200, -200}},
    {false, {0, 0, -50, -25, 50, -25}},
    {false, {0, 0, 25, 50, -50, 25, 50, 25, -50, -25, 50, -25, -25, -50, 25, -50}},
    {false, {0, 0, 0, 150, -150, -150, 150, -150}},
    {false, {0, 0, -30, 0, 30, 0, 60, 0}},
    {false, {0, 0, 0, 120, 0, 90, 0, 60, 0, -30, 0, -60, 0, -90, 0, -150, 0, -180, 0, -210}},
    {false, {0, 0, 0, 20, -200, 0, 200, 0}},
    {false, {0, 0, -30, 0, -15, 0, 15, 0, 0, -30, -30, -30, -15, -30, 15, -30}},
    {false, {0, 0, 5, 0, 10, 0, -5, 0, 0, 4, 5, 4.2f, 10, 3.8f, -5, 4}},
    {false, {0, 0, 10, 0, 20, 0, -10, 0, 0, 15, 10, 15.2f, 20, 14.8f, -10, 15,
             30, 0, 40, 0, 50, 0, 60, 0, -30, 15, -40, 15.2f, -50, 14.8f, -60, 15}},
    {true, {0, 25, 0, -15, 26, 0, -7, 25.5f, 0, 8, 24.3f, 0, 15, 25.2f, 0,
            0, 30, 5, -15, 31, 5, -7, 30.5f, 5, 8, 29.3f, 5, 15, 30.2f, 5,
            0, 35, 10, -15, 36, 10, -7, 35.5f, 10, 8, 34.3f, 10, 15, 35.2f, 10}},
    {true, {0, 15, 0, 0, 16, -135, 0, 15.5f, -63, 0, 14.3f, 72, 0, 15.2f, 135,
            0, 16, -279, 0, 15.5f, -207, 0, 14.3f, 207, 0, 15.2f, 279, 0, 16, -423,
            0, 15.5f, -351, 0, 14.3f, 351, 0, 15.2f, 423, 0, 14.3f, -495, 0, 15.2f, 495}},
    {false, {0, 0, 0, -105, 0, -49, 0, 56, 0, 105}},
    {true, {0, 125, 0, -45, 100, -25, 45, 100, -25, -90, 75, -50, 90, 75, -50,
            0, 50, -235, -45, 25, -260, 45, 25, -260, -90, 0, -285, 90, 0, -285}},
    {false, {0, 0, 4, 0, 8, 0, -4, 0, 0, 5, 4, 5.2f, 8, 4.8f, -4, 5}},
    {false, {0, 0, -200, 0, -400, 0, -600, 0, -800, 0, -1000, 0, -1200, 0, -1400, 0,
             200, 0, 400, 0, 600, 0, 800, 0, 1000, 0, 1200, 0, 1400, 0}},
    {false, {0, 0, -200, 0, -400, 0, 200, 0}},
};

// A run of members: count times a model (by list name) or a nested group id.
struct Members {
  // The run takes up this many consecutive member slots, and so this many consecutive offsets of
  // the pattern.
  int count;
  // Null marks a nested group; BuildAll tests this pointer to decide which of the two fields to
  // use.
  const char* model;
  int32_t group;
};
Members M(int count, const char* model) { return {count, model, 0}; }
Members G(int count, int32_t group) { return {count, nullptr, group}; }

// One formation before expansion. The member runs are laid end to end and matched with the
// pattern's offsets by position, so the order of the runs decides who stands where: in 50001 the
// single 59.x takes the first offset, 0, 0, and the three nested groups take the next three.
struct Definition {
  int32_t id;
  int32_t side;
  std::vector<Members> members;
  // Index into kPatterns.
  int pattern;
};

// The rows are built on the first call and kept for the life of the program, so the returned
// reference stays valid.
const std::vector<Definition>& Definitions() {
  // BuildAll numbers the groups by their position here, so a row must stay where its id says; one
  // inserted in the middle would shift the later groups and make nested references name the wrong
  // ones. Nested ids refer only to earlier rows, which keeps expansion from looping. Nesting
  // multiplies quickly: 50000 is 3 vehicles, 50001 is 1 + 3 * 3 = 10, and 50002 is 1 + 3 * 10 =
  // 31.
  static const std::vector<Definition> kRows = {
      {50000, 1, {M(3, "59.x")}, 1},
      {50001, 1, {M(1, "59.x"), G(3, 50000)}, 2},
      {50002, 1, {M(1, "59.x"), G(3, 50001)}, 3},
      {50003, 1, {M(3, "63.x")}, 1},
      {50004, 1, {M(1, "81_.x"), G(3, 50003)}, 2},
      {50005, 1, {M(1, "81_.x"), G(3, 50004)}, 3},
      {50006, 1, {M(6, "152.x")}, 4},
      {50007, 1, {M(6, "122.x")}, 4},
      {50008, 1, {M(6, "130RCKET.x")}, 4},
      {50009, 1, {G(1, 50006), G(1, 50007), G(1, 50008)}, 5},
      {50010, 1, {M(6, "D37.x")}, 4},
      {50011, 1, {M(6, "D37.x")}, 4},
      {50012, 1, {M(6, "D37.x")}, 4},
      {50013, 1, {G(1, 50010), G(1, 50011), G(1, 50012)}, 5},
      {50014, 1, {M(6, "M_redarw.x")}, 4},
      {50015, 1, {M(1, "F8ii.x"), G(3, 50014)}, 3},
      {50016, 1, {M(3, "81_.x")}, 6},
      {50017, 1, {M(3, "81_.x")}, 6},
      {50018, 1, {M(3, "81_.x")}, 6},
      {50019, 1, {G(1, 50016), G(1, 50017), G(1, 50018)}, 7},
      {50020, 1, {M(3, "81_.x")}, 7},
      {50021, 1, {M(3, "81_.x")}, 7},
      {50022, 1, {G(2, 50020), G(1, 50021)}, 7},
      {50023, 1, {M(3, "81_.x")}, 7},
      {50024, 1, {M(3, "81_.x")}, 7},
      {50025, 1, {G(2, 50023), G(1, 50024)}, 7},
      {50026, 2, {M(6, "M3.x")}, 8},
      {50027, 2, {M(4, "M1A1.x")}, 9},
      {50028, 2, {M(5, "M1A1.x")}, 10},
      {50029, 2, {M(4, "M1A1.x")}, 11},
      {50030, 2, {M(1, "M1A1.x"), G(1, 50027), G(1, 50028), G(1, 50029)}, 12},
      {50031, 2, {M(4, "M2.x")}, 9},
      {50032, 2, {M(5, "M2.x")}, 10},
      {50033, 2, {M(4, "M2.x")}, 11},
      {50034, 2, {M(1, "M2.x"), G(1, 50031), G(1, 50032), G(1, 50033)}, 12},
      {50035, 2, {M(8, "155.x")}, 13},
      {50036, 2, {G(3, 50035)}, 14},
      {50037, 2, {M(8, "155.x")}, 13},
      {50038, 2, {G(3, 50037)}, 14},
      {50039, 2, {M(1, "OH58d.x"), M(3, "Ah64.x")}, 15},
      {50040, 1, {M(6, "122.x")}, 16},
      {50041, 1, {M(6, "130RCKET.x")}, 16},
      {50042, 1, {M(6, "152.x")}, 16},
      {50043, 1, {M(6, "D37.x")}, 17},
      {50044, 1, {M(2, "A5.x")}, 18},
      {50045, 1, {M(2, "B6.x")}, 18},
      {50046, 1, {M(2, "F8ii.x")}, 18},
      {50047, 1, {M(6, "antitank.x")}, 16},
      {50048, 1, {M(15, "Z9.x")}, 19},
      {50049, 1, {M(1, "J13.x")}, 20},
      {50050, 1, {M(1, "81_.x"), G(3, 50003)}, 2},
      {50051, 1, {M(1, "GUNRADAR.x")}, 20},
      {50052, 1, {M(1, "BRIDGE.x")}, 20},
      {50053, 1, {M(15, "59.x")}, 21},
      {50054, 2, {M(8, "107.x")}, 22},
      {50055, 2, {M(8, "155.x")}, 22},
      {50056, 2, {M(8, "M270.x")}, 22},
      {50057, 2, {M(2, "A10.x")}, 23},
      {50058, 2, {M(15, "Ah64.x")}, 19},
      {50059, 2, {M(1, "sensor.x")}, 20},
      {50060, 2, {M(1, "E2.x")}, 20},
      {50061, 2, {M(2, "Ea6b.x")}, 23},
      {50062, 2, {M(2, "F117.x")}, 23},
      {50063, 2, {M(2, "F15.x")}, 23},
      {50064, 2, {M(3, "DRAGON.x")}, 24},
      {50065, 2, {M(3, "TOW.x")}, 24},
      {50066, 2, {M(8, "FIREGOD.x")}, 25},
      {50067, 2, {M(1, "M3.x"), G(1, 50031), G(1, 50032), G(1, 50033)}, 26},
      {50068, 2, {M(1, "USradar.x")}, 20},
      {50069, 2, {M(1, "S_MINE.x")}, 20},
      {50070, 2, {M(4, "M1A1.x")}, 27},
      {50071, 2, {M(4, "M2.x")}, 27},
      {50072, 2, {M(4, "M3.x")}, 27},
      {50073, 2, {M(1, "OH58d.x")}, 20},
      {50074, 2, {M(15, "M1A1.x")}, 21},
      {50075, 2, {M(1, "SNKEMESH.x")}, 20},
      {50076, 2, {M(1, "BIGBIRD.x")}, 20},
      {50077, 2, {M(1, "S_CONE.x")}, 20},
      {50078, 1, {M(10, "59.x")}, 28},
      {50079, 1, {M(1, "81_.x"), M(9, "63.x")}, 28},
      {50080, 2, {M(1, "Ah64.x"), G(1, 50058), G(1, 50074), G(1, 50067)}, 29},
      {50081, 1, {M(1, "122RUN.x")}, 20},
      {50082, 1, {M(1, "122MOAT.x")}, 20},
      {50083, 1, {M(1, "100RUN.x")}, 20},
      {50084, 1, {M(1, "100MOAT.x")}, 20},
      {50085, 1, {M(1, "130RUN.x")}, 20},
      {50086, 1, {M(1, "130MOAT.x")}, 20},
      {50087, 1, {M(1, "D37MOAT.x")}, 20},
      {50088, 2, {M(1, "LCAC.x")}, 20},
      {50089, 2, {M(8, "UH_60.x")}, 30},
      {50090, 1, {M(8, "SOLDER.x")}, 31},
      {50091, 1, {M(16, "W_MINE.x")}, 32},
      {50092, 1, {M(15, "KPL.x")}, 33},
      {50093, 1, {M(15, "KZLZ.x")}, 34},
      {50094, 1, {M(1, "KPYB.x")}, 20},
      {50095, 2, {M(1, "Hunter.x")}, 20},
      {50096, 1, {M(5, "Szlz.x")}, 35},
      {50097, 2, {M(1, "U2.x")}, 20},
      {50098, 2, {M(3, "F16.x"), M(2, "F15.x"), M(3, "F16.x"), M(2, "F15.x")}, 36},
      {50099, 2, {M(8, "SOLDER.x")}, 37},
      {50100, 2, {G(15, 50074)}, 38},
      {50101, 1, {G(4, 50053)}, 39},
  };
  return kRows;
}

// Linear search with an exact, case-sensitive match, so a definition must spell a model just as
// the list does.
int ModelPosition(const char* name) {
  for (int i = 0; i < kModelNameCount; ++i)
    if (std::strcmp(kModelNameList[i], name) == 0) return i;
  // An unknown name falls back to position 0, the same result as for 107.x, so a misspelt model
  // gives no error.
  return 0;
}

}  // namespace

// Shared by the 2D and 3D forms, which differ only in stride. The row written is always the one
// nextId points at, so groups can only be appended.
int GroupDefinitionTable::AddGroup(const float* offsets, int stride, const int32_t* members,
                                   int32_t groupSide) {
  const int row = nextId - kFirstGroupId;
  // With 200 rows the last usable id is 50199. A full or unbuilt table changes nothing and returns
  // nextId as it was, so a caller can tell a refusal by the number not advancing.
  if (row < 0 || row >= kGroupRowCount || !memberType) return nextId;
  side[row] = groupSide;
  // The limit is tested before members[i] is read, so a full list of 16 is never read past its
  // end, even without the closing -1. Lowering maxMembers cuts lists shorter, while raising it
  // above 16 has no effect because the rows have fixed width.
  for (int i = 0; i < std::min(maxMembers, kMaxMembers) && members[i] != -1; ++i) {
    memberType[row][i] = members[i];
    // x comes first in each member's offsets and z last, whatever the stride. For member 1, stride
    // 2 reads x from index 2 and z from 3; stride 3 reads x from 3, y from 4 and z from 5.
    memberX[row][i] = offsets[stride * i];
    memberY[row][i] = stride == 3 ? offsets[stride * i + 1] : 0.0f;
    memberZ[row][i] = offsets[stride * i + stride - 1];
  }
  // The result is the id the next group will get, one more than the id just defined: the first
  // call defines 50000 and returns 50001.
  return ++nextId;
}

int GroupDefinitionTable::AddGroup2D(const float* offsets, const int32_t* members,
                                     int32_t groupSide) {
  return AddGroup(offsets, 2, members, groupSide);
}

int GroupDefinitionTable::AddGroup3D(const float* offsets, const int32_t* members,
                                     int32_t groupSide) {
  return AddGroup(offsets, 3, members, groupSide);
}

// Takes a row, not an id: group 50002 is row 2. A nested group counts as one member, so that row
// gives 4, although it expands to 31 vehicles.
int GroupDefinitionTable::MemberCount(int row) const {
  // An unknown row or an unbuilt table counts as having no members.
  if (row < 0 || row >= kGroupRowCount || !memberType) return 0;
  int n = 0;
  while (n < kMaxMembers && memberType[row][n] != -1) ++n;
  return n;
}

// Can be run again: the arrays are replaced and the numbering restarts, but pointers into the old
// rows then dangle.
int GroupDefinitionTable::BuildAll() {
  // The mesh table must be loaded by now, since the indices are looked up once and copied into the
  // rows. With no mesh table every model resolves to index 0.
  for (int i = 0; i < kModelNameCount; ++i)
    modelIndex[i] = gMeshTable ? gMeshTable->FindIndex(kModelNameList[i]) : 0;

  memberX = std::make_unique<Row[]>(kGroupRowCount);
  memberY = std::make_unique<Row[]>(kGroupRowCount);
  memberZ = std::make_unique<Row[]>(kGroupRowCount);
  // AddGroup and MemberCount test this array to tell whether the table has been built, so it must
  // exist before the first group is added.
  memberType = std::make_unique<std::array<int32_t, kMaxMembers>[]>(kGroupRowCount);
  side = std::make_unique<int32_t[]>(kGroupRowCount);
  for (int r = 0; r < kGroupRowCount; ++r) {
    memberX[r].fill(0.0f), memberY[r].fill(0.0f), memberZ[r].fill(0.0f);
    // The new arrays start out zeroed, but 0 is a valid mesh index, so unused slots need -1 to
    // mark where a row's members end. Rows past the last definition stay wholly -1 and count as
    // empty.
    memberType[r].fill(-1);
    side[r] = 0;
  }

  // Without this reset a second build would append after the first one's ids and leave the early
  // rows empty.
  nextId = kFirstGroupId;
  for (const Definition& d : Definitions()) {
    std::vector<int32_t> members;
    // Each run is written out slot by slot: one 59.x and three of 50000 become the mesh index of
    // 59.x, then 50000 three times. Mesh indices and group ids share one list and are told apart
    // later only by the 50000 boundary.
    for (const Members& m : d.members)
      for (int k = 0; k < m.count; ++k)
        members.push_back(m.model ? modelIndex[ModelPosition(m.model)] : m.group);
    // Closes the list for AddGroup, which is not told its length. A list of 16, such as that of
    // 50091, fills the row before this entry is reached.
    members.push_back(-1);
    const Pattern& p = kPatterns[d.pattern];
    if (p.withHeights)
      AddGroup3D(p.offsets.data(), members.data(), d.side);
    else
      AddGroup2D(p.offsets.data(), members.data(), d.side);
  }
  // Entry k holds 50000 + k, except that the swap below leaves 50037 at index 36 and 50036 at
  // index 37. Only this array is crossed; the rows keep their places, so a row must be worked out
  // from the id stored here and not from the index.
  for (int k = 0; k < kGroupDefinitionCount; ++k) groupIds[k] = kFirstGroupId + k;
  // As the table has always had them: the two battalion ids crossed.
  std::swap(groupIds[36], groupIds[37]);
  // The result is 0 on every path, so it says nothing about names that were not found or groups
  // that were refused.
  return 0;
}
