#pragma once
// The built-in formations: 102 group definitions with ids 50000 to 50101,
// each up to 16 members with offsets from the group origin and a member type
// (below 50000 a mesh index, from 50000 on a nested definition's id), and
// the mesh indices of the model name list that the units, the missiles and
// the map editor look models up by. Built once at scene start-up after the
// aircraft meshes are loaded; read-only afterwards.
#include <array>
#include <cstdint>
#include <memory>

constexpr int kModelNameCount = 179;
constexpr int kGroupDefinitionCount = 102;
constexpr int kGroupRowCount = 200;
constexpr int32_t kFirstGroupId = 50000;

// Positions in the model name list that code looks up.
constexpr int kModel107 = 0, kModel122 = 1, kModel130Rocket = 2, kModel152 = 3, kModel155 = 4,
              kModel59 = 7, kModel63 = 8, kModel81 = 9, kModelAntitank = 13, kModelD37 = 17,
              kModelDragon = 19, kModelFiregod = 25, kModelAim9 = 30, kModelM2 = 35,
              kModelM270 = 36, kModelM3 = 37, kModelTow = 45, kModelCone = 87;

// The 179 model names, in their fixed order.
extern const char* const kModelNameList[kModelNameCount];

class GroupDefinitionTable {
 public:
  static constexpr int kMaxMembers = 16;
  using Row = std::array<float, kMaxMembers>;

  GroupDefinitionTable() = default;
  virtual ~GroupDefinitionTable() = default;

  // Resolves the model names against gMeshTable and defines every group; 0.
  int BuildAll();
  // Defines the next group: (x, z) or (x, y, z) offsets per member, member
  // types ending with -1 (at most kMaxMembers are taken). The new nextId.
  int AddGroup2D(const float* offsets, const int32_t* members, int32_t side);
  int AddGroup3D(const float* offsets, const int32_t* members, int32_t side);
  // Members of a row up to the first -1 or kMaxMembers.
  int MemberCount(int row) const;

  int32_t nextId = kFirstGroupId;
  int32_t maxMembers = kMaxMembers;
  std::array<int32_t, kModelNameCount> modelIndex{};
  std::array<int32_t, kGroupDefinitionCount> groupIds{};
  std::unique_ptr<Row[]> memberX, memberY, memberZ;
  std::unique_ptr<std::array<int32_t, kMaxMembers>[]> memberType;
  std::unique_ptr<int32_t[]> side;

 private:
  int AddGroup(const float* offsets, int stride, const int32_t* members, int32_t groupSide);
};

extern GroupDefinitionTable* gGroupDefs;
