// The aircraft type table over the data set's files and over damaged ones.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "dataset/aircraft.h"
#include "dataset/file_writers.h"
#include "frame/settings_store.h"
#include "frame/image_decode.h"
#include "frame/resource_pack.h"
#include "frame/texture_registry.h"
#include "tests/world/data_set_folder.h"
#include "tests/world/world_fixture.h"
#include "units/aircraft_types.h"
#include "units/flying_unit.h"
#include "units/mesh_table.h"
#include "units/unit_scene.h"

namespace {

// Builds the global aircraft type table from files and from byte images made in memory, then
// checks what ended up in it and in the mesh table. Types refer to meshes by index, so the fixture
// makes the mesh table before a test makes the types, and deletes it after them. Input comes in
// two ways: a data set folder for loading a list of file names, and encoded records handed
// straight to LoadImage, which a test can damage first. Slot 0 holds the built-in null type, so
// loaded types start at slot 1 and the expected counts include it.
constexpr char kShippedList[] = "F15.cu\0F16.cu\0Su27.cu\0";

class AircraftTypesTest : public ::testing::Test {
 protected:
  // The type table is left to the tests, because each needs a different list of files or none at
  // all.
  void SetUp() override {
    ResetTextureSlots();
    MakeMeshTable();
  }
  void TearDown() override {
    DeleteAircraftTypes();
    DeleteMeshTable();
  }
};

TEST_F(AircraftTypesTest, TheDataSetFilesReadBackThroughTheReader) {
  DataSetFolder data;
  ASSERT_TRUE(data.Make("units_types"));
  testing::internal::CaptureStderr();
  // The list is a run of names that each end in a zero byte; the literal's own terminator adds the
  // empty name that closes it.
  MakeAircraftTypes(kShippedList);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const AircraftTypeTable& t = *gAircraftTypes;
  // The null type, one type each from F15.cu and Su27.cu, and three from F16.cu make 6, while
  // fileCount leaves out the built-in type.
  ASSERT_EQ(t.count, 6);
  EXPECT_EQ(t.fileCount, 3);
  struct {
    const char* name;
    int typeCode, lodCount;
    float cruise, ceiling;
    std::vector<std::string> meshes;
    size_t points;
  } expected[] = {
      {"null.cu", 2, 1, 1000, 50, {"null.x"}, 9},
      {"F15.cu", 3, 1, 240, 18000, {"F15.x"}, 2},
      {"F16.cu", 2, 4, 200, 15000, {"F16.x", "F161.x", "F162.x", "F163.x"}, 1},
      {"Su27.cu", 3, 4, 250, 20000, {"Su27.x", "Su271.x", "Su272.x", "Su273.x"}, 2},
  };
  // F16.cu's ground vehicles stand between it and Su27.cu.
  const int slots[] = {0, 1, 2, 5};
  for (int i = 0; i < 4; ++i) {
    const AircraftType& type = *t.Type(slots[i]);
    EXPECT_EQ(t.typeNames[slots[i]], expected[i].name);
    EXPECT_EQ(type.typeCode, expected[i].typeCode) << type.name;
    EXPECT_EQ(type.lodCount, expected[i].lodCount) << type.name;
    EXPECT_EQ(type.cruiseSpeed, expected[i].cruise) << type.name;
    EXPECT_EQ(type.ceiling, expected[i].ceiling) << type.name;
    EXPECT_EQ(type.meshNames, expected[i].meshes) << type.name;
    EXPECT_EQ(type.exhausts.size(), expected[i].points) << type.name;
    // Names and indices are parallel lists, so entry m of one must lead to the mesh named by entry
    // m of the other.
    for (size_t m = 0; m < type.meshNames.size(); ++m) {
      const int index = type.meshIndices[m];
      EXPECT_EQ(gMeshTable->names[index], type.meshNames[m]) << type.name;
      // Indices 0 to 2 belong to the built-in meshes; a mesh read from a file can't land there.
      if (i > 0) {
        EXPECT_GE(index, 3);
      }
    }
    // The null type has figures of its own, so the values shared by the three fighters don't apply
    // to it.
    if (i == 0) continue;
    EXPECT_EQ(type.range, 3000.0f);
    EXPECT_EQ(type.armour, 5.0f);
    EXPECT_FLOAT_EQ(type.turnRate, 0.2f);
    EXPECT_EQ(type.unitWord, -1);
    EXPECT_EQ(type.packageEntryCount, i == 2 ? 4 : 3);
    for (const ExhaustPoint& p : type.exhausts) EXPECT_EQ(p.kind, kPointTrail | kPointFlame);
  }
  // 3 built-ins, 1 + 4 + 4 aircraft meshes, and the missile, ten vehicles
  // and the cone that F16.cu carries besides.
  EXPECT_EQ(gMeshTable->count, 3 + 1 + 4 + 4 + 12);
  // Index 0 would not prove that a model was loaded, since it is also what an unknown mesh name
  // resolves to in a type's list.
  for (const char* model : {"m_AIM9.x", "M1A1.x", "M2.x", "M3.x", "59.x", "130RCKET.x", "Cone.x"})
    EXPECT_GT(gMeshTable->FindIndex(model), 0) << model;
  // The vehicles that drive: type code 1, drawn with F16.cu's vehicle meshes,
  // their weapons in the unit word; found by their mesh.
  struct {
    int slot;
    const char* name;
    const char* mesh;
    int32_t weapons;
  } vehicles[] = {{3, "59.cu", "59.x", kWeaponGuns | kWeaponEngagesAir},
                  {4, "130RCKET.cu", "130RCKET.x", kWeaponMissiles | kWeaponEngagesAir}};
  for (const auto& v : vehicles) {
    const AircraftType& type = *t.Type(v.slot);
    EXPECT_STREQ(type.name, v.name);
    EXPECT_EQ(type.typeCode, 1);
    EXPECT_EQ(type.unitWord, v.weapons);
    // This stops the test before the next line reads entry 0 of a list that might be empty.
    ASSERT_EQ(type.meshIndices.size(), 1u);
    EXPECT_EQ(type.meshIndices[0], gMeshTable->FindIndex(v.mesh));
    EXPECT_STREQ(t.GroundTypeFor(gMeshTable->FindIndex(v.mesh)), v.name);
  }
  // No type is drawn with M1A1.x, so the lookup falls back to the ground type in the lowest slot,
  // 3.
  EXPECT_STREQ(t.GroundTypeFor(gMeshTable->FindIndex("M1A1.x")), "59.cu") << "any ground type stands in";
  // Each aircraft mesh is a fighter's worth of faces, finer at level 0.
  const ModelMesh* f16 = gMeshTable->Mesh(gMeshTable->FindIndex("F16.x"));
  const ModelMesh* f163 = gMeshTable->Mesh(gMeshTable->FindIndex("F163.x"));
  EXPECT_EQ(f16->groupCount, 3);
  // Level 0 needs more than one and a half times the indices of level 3: if F163.x had 300, F16.x
  // would need at least 451.
  EXPECT_GT(f16->indexTotal, 3 * f163->indexTotal / 2);
  EXPECT_GT(f16->radius, 6.0f);
  EXPECT_LT(f16->boundsMin.x, -7.0f);

  // The packages are part of the lookup chain, behind plain files.
  EnsureResourcePack();
  std::vector<uint8_t> jpeg;
  // The return value names the source that supplied the bytes, which proves that the package
  // answered and not a plain file.
  ASSERT_EQ(gResourcePack->LoadNamed(jpeg, "f16camo.jpg"), kSourceAircraftPackage);
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  // The name differs from the packaged one in case and extension, and an image 128 pixels wide
  // still comes back.
  ASSERT_EQ(LoadImageRgb(nullptr, "F16camo.bmp", rgb, w, h), 0);
  EXPECT_EQ(w, 128);
  std::vector<uint8_t> none;
  // A miss gives -1; a hit gives the index of the file that holds the texture, so 0 is a valid
  // hit.
  EXPECT_EQ(t.FindTexture(none, "nothing.jpg", 0), -1);
  EXPECT_EQ(gResourcePack->LoadNamed(none, "vehcamo.jpg"), kSourceAircraftPackage);
}

TEST_F(AircraftTypesTest, UnitsAreMadeByTypeNameWithTheNullTypeStandingIn) {
  DataSetFolder data;
  ASSERT_TRUE(data.Make("units_make"));
  MakeAircraftTypes(kShippedList);
  SceneUnit* unit = nullptr;
  // Type names match without regard to case but must be whole: "F16" without its extension fails
  // below.
  EXPECT_EQ(gAircraftTypes->CreateUnit(&unit, "f16.CU"), 0);
  ASSERT_NE(dynamic_cast<FlyingUnit*>(unit), nullptr);
  EXPECT_STREQ(unit->type->name, "F16.cu");
  const ModelMesh* mesh = gMeshTable->Mesh(unit->type->meshIndices[0]);
  EXPECT_EQ(unit->radius, mesh->radius);
  // The vertical half extent is the mesh's depth below its own origin, not half of its height.
  EXPECT_EQ(unit->halfExtent.y, -mesh->boundsMin.y);
  delete unit;
  // The cast gives the list one element type; a bare nullptr beside the strings would not compile.
  // For all three names the result is -1 but a unit of the null type is still made, and the caller
  // has to delete it.
  for (const char* name : {"F16", static_cast<const char*>(nullptr), "nothing.cu"}) {
    EXPECT_EQ(gAircraftTypes->CreateUnit(&unit, name), -1);
    ASSERT_NE(unit, nullptr);
    EXPECT_STREQ(unit->type->name, "null.cu");
    delete unit;
  }
}

TEST(AircraftTypeLevels, LevelOfDetailChoosesTheEntry) {
  AircraftType t;
  t.meshCount = 4;
  struct {
    int lodCount;
    // With lodCount 3 or more the entry is the level, capped at the last one: lodCount 3 at level
    // 4 gives 2. With 2 the second mesh waits until level 3. A negative count acts like 1.
    int entries[5];  // for levels 0..4
  } cases[] = {{1, {0, 0, 0, 0, 0}}, {2, {0, 0, 0, 1, 1}}, {4, {0, 1, 2, 3, 3}}, {3, {0, 1, 2, 2, 2}},
               {9, {0, 1, 2, 3, 3}}, {-5, {0, 0, 0, 0, 0}}};  // bounded by the 4 meshes
  for (const auto& c : cases) {
    t.lodCount = c.lodCount;
    for (int level = 0; level < 5; ++level)
      EXPECT_EQ(t.LevelEntry(level), c.entries[level]) << c.lodCount << " " << level;
  }
}

// A one-record file with two small meshes and a package.
dataset::AircraftRecord SmallRecord(const std::string& name, const std::string& texture) {
  // Mesh names take the first two letters of the record's name, so "S1.cu" gets S1a.x and S1b.x
  // and two records can be loaded without their meshes clashing.
  dataset::AircraftRecord r;
  r.name = name;
  r.lodCount = 2;
  for (const char* mesh : {"a.x", "b.x"}) {
    dataset::ModelMeshData m;
    m.name = std::string(name, 0, 2) + mesh;
    m.groups.resize(1);
    m.groups[0].texture = texture;
    m.groups[0].vertices = {{0, 0, 0, 0, 1, 0, 0, 0}, {1, 0, 0, 0, 1, 0, 1, 0}, {0, 0, 1, 0, 1, 0, 0, 1}};
    m.groups[0].indices = {0, 1, 2};
    // The bounds come from the vertices, so this has to follow them.
    m.ComputeBounds();
    r.meshNames.push_back(m.name);
    r.meshes.push_back(m);
  }
  r.points.push_back({-1, 0, 0, 0, {0.5f, 0.5f, 0.5f}, 3});
  // These four bytes are no image; the package stores and returns them as they are, and the tests
  // compare them or ignore them.
  r.textures.push_back({texture, {1, 2, 3, 4}});
  return r;
}

// Copies in the host's byte order and works at unaligned offsets. There is no range check: at + 4
// must not pass the end of the buffer.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void PutF32(std::vector<uint8_t>& b, size_t at, float v) { std::memcpy(b.data() + at, &v, 4); }
uint32_t GetU32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

TEST_F(AircraftTypesTest, DamagedTypeFilesAreRefusedAndTheRestRuns) {
  MakeAircraftTypes(nullptr);
  const auto good = dataset::EncodeAircraftFile({SmallRecord("S1.cu", "s1.jpg")});
  constexpr size_t R = 8136;  // the record
  // The mesh block follows the record's fixed part of 1132 bytes, 88 bytes for each of the two
  // meshes and 40 for the one attachment point: 8136 + 1132 + 176 + 40 = 9484. Another mesh or
  // point in SmallRecord would move it.
  const size_t block = R + 1132 + 88 * 2 + 40;
  // The package's place is stored in the record as an offset from the record's start, so it is
  // read from the undamaged file.
  const size_t package = R + GetU32(good, R + 1124);
  struct Case {
    const char* what;
    // Damage is done in place on a copy. Values that are not numbers are written as bit patterns:
    // 0x7FC00000 is a float NaN and 0x7F800000 is infinity.
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* message;
  } cases[] = {
      {"truncated before the records", [](auto& b) { b.resize(5000); }, "shorter than its header"},
      {"no records", [](auto& b) { PutU32(b, 44, 0); }, "records cannot fit"},
      {"record count lies", [](auto& b) { PutU32(b, 44, 40000); }, "records cannot fit"},
      {"truncated inside the record", [](auto& b) { b.resize(b.size() - 100); }, "left in the file"},
      {"wrong magic", [](auto& b) { PutU32(b, R, 0x12345678); }, "without its magic"},
      {"record size 0", [](auto& b) { PutU32(b, R + 4, 0); }, "says it is 0 bytes"},
      {"record size past the file", [](auto& b) { PutU32(b, R + 4, 1u << 30); }, "left in the file"},
      {"no meshes", [](auto& b) { PutU32(b, R + 56, 0); }, "has 0 meshes"},
      {"mesh count huge", [](auto& b) { PutU32(b, R + 56, 0x7FFFFFFF); }, "meshes"},
      {"attachment count huge", [](auto& b) { PutU32(b, R + 76, 100000); }, "attachment points"},
      {"lists past the record", [](auto& b) { PutU32(b, R + 76, 200); }, "end outside the record"},
      {"cruise speed not a number", [](auto& b) { PutU32(b, R + 104, 0x7FC00000); }, "not numbers"},
      {"armour infinite", [](auto& b) { PutU32(b, R + 136, 0x7F800000); }, "not numbers"},
      // Finite figures no unit can fly with.
      {"cruise speed 1e30", [](auto& b) { PutF32(b, R + 104, 1e30f); }, "cruise speed of 1e+30, outside 0 to 5000"},
      {"cruise speed 1e10", [](auto& b) { PutF32(b, R + 104, 1e10f); }, "cruise speed of 1e+10, outside 0 to 5000"},
      {"cruise speed backwards", [](auto& b) { PutF32(b, R + 104, -200.0f); }, "cruise speed of -200"},
      {"turn rate 1e10", [](auto& b) { PutF32(b, R + 112, 1e10f); }, "turn rate of 1e+10, outside 0 to 20"},
      {"ceiling 1e30", [](auto& b) { PutF32(b, R + 128, 1e30f); }, "ceiling of 1e+30, outside 0 to 100000"},
      {"range negative", [](auto& b) { PutF32(b, R + 132, -1.0f); }, "weapon range of -1"},
      {"armour 1e20", [](auto& b) { PutF32(b, R + 136, 1e20f); }, "armour of 1e+20, outside 0 to 10000"},
      {"attachment point not a number", [](auto& b) { PutU32(b, R + 1132 + 84 * 2, 0x7FC00000); },
       "attachment point that is not"},
      {"mesh radius not a number", [=](auto& b) { PutU32(b, block + 56 + 72, 0x7FC00000); }, "not a number"},
      {"mesh block points past itself", [=](auto& b) { PutU32(b, block + 32, 1u << 30); }, "says it is"},
      {"mesh block count lies", [=](auto& b) { PutU32(b, block + 44, 7); }, "ends inside its header"},
      {"package without its magic", [=](auto& b) { PutU32(b, package, 0); }, "no package magic"},
      {"package larger than the record", [=](auto& b) { PutU32(b, package + 4, 1u << 20); }, "does not fit"},
      {"package entry outside it", [=](auto& b) { PutU32(b, package + 12 + 16, 1u << 20); }, "points outside"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one damage from hiding the next.
    auto file = good;
    c.damage(file);
    // A refused record must leave nothing behind, so both tables are compared with their sizes
    // before the call, even where the damage sits in the package and the meshes themselves are
    // intact.
    const int meshesBefore = gMeshTable->count, typesBefore = gAircraftTypes->count;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(gAircraftTypes->LoadImage("S1.cu", file.data(), file.size())) << c.what;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.message), std::string::npos) << c.what << ": " << said;
    // One newline means one report: the loader stops at the first fault and doesn't go on to
    // complain about what follows from it.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.what << ": " << said;
    EXPECT_EQ(gMeshTable->count, meshesBefore) << c.what;
    EXPECT_EQ(gAircraftTypes->count, typesBefore) << c.what;
  }
  EXPECT_EQ(gAircraftTypes->fileCount, 0);

  // A good record followed by a damaged one: the first stays.
  auto two = dataset::EncodeAircraftFile({SmallRecord("S1.cu", "s1.jpg"), SmallRecord("S2.cu", "s2.jpg")});
  // The word at offset 4 of a record is its size, so adding it to the first record's start gives
  // the second's. Zeroing the word there removes its magic.
  const size_t second = R + GetU32(two, R + 4);
  PutU32(two, second, 0);
  testing::internal::CaptureStderr();
  // One accepted record is enough for success. Records are counted from 0 in the message, and the
  // file's record count covers the accepted ones, here 1.
  EXPECT_TRUE(gAircraftTypes->LoadImage("S12.cu", two.data(), two.size()));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("record 1 refused"), std::string::npos);
  EXPECT_EQ(gAircraftTypes->count, 2);
  EXPECT_EQ(gAircraftTypes->fileRecordCounts, std::vector<int32_t>{1});
}

TEST_F(AircraftTypesTest, MissingAndUnsafeFileNamesAreSkippedWithOneLineEach) {
  DataSetFolder data;
  ASSERT_TRUE(data.Make("units_missing"));
  testing::internal::CaptureStderr();
  // The four names take four paths: not found, refused for its path, skipped silently as the
  // built-in type, and loaded despite its lower case. The last shows that earlier failures don't
  // end the list.
  MakeAircraftTypes("nothere.cu\0../F16.cu\0null.cu\0f16.cu\0");
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("aircraft type file nothere.cu not found"), std::string::npos) << said;
  EXPECT_NE(said.find("\"../F16.cu\" refused"), std::string::npos) << said;
  EXPECT_EQ(said.find("null.cu"), std::string::npos) << said;  // the built-in type's own name
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2);
  EXPECT_EQ(gAircraftTypes->count, 4);  // null, and F16.cu's aircraft and two ground vehicles
  EXPECT_EQ(plat::GetCurrentFolder(), data.folder);  // the folder is restored
}

TEST_F(AircraftTypesTest, RecordWithoutMeshBlockResolvesAgainstLoadedMeshes) {
  MakeAircraftTypes(nullptr);
  auto first = dataset::EncodeAircraftFile({SmallRecord("S1.cu", "s1.jpg")});
  ASSERT_TRUE(gAircraftTypes->LoadImage("S1.cu", first.data(), first.size()));
  auto bare = SmallRecord("S2.cu", "s2.jpg");
  bare.meshes.clear();
  // The record keeps its mesh names but brings no geometry, so the names must be looked up among
  // meshes that are already loaded.
  bare.meshNames = {"S1a.x", "nowhere.x"};
  auto second = dataset::EncodeAircraftFile({bare});
  const int meshes = gMeshTable->count;
  ASSERT_TRUE(gAircraftTypes->LoadImage("S2.cu", second.data(), second.size()));
  EXPECT_EQ(gMeshTable->count, meshes);
  // S1a.x is the first mesh after the three built-ins, hence 3; the unknown name falls back to 0.
  EXPECT_EQ(gAircraftTypes->Type(2)->meshIndices, (std::vector<int32_t>{3, 0}));
}

TEST_F(AircraftTypesTest, TypeCodesOutsideOneToFiveMakeNoUnitAndSpawnRefuses) {
  MakeAircraftTypes(nullptr);
  auto record = SmallRecord("S7.cu", "s7.jpg");
  record.typeCode = 7;
  auto file = dataset::EncodeAircraftFile({record});
  ASSERT_TRUE(gAircraftTypes->LoadImage("S7.cu", file.data(), file.size()));
  // A non-null marker that must not be dereferenced: it shows that CreateUnit writes null itself.
  // The result is still 0, because the type was found, so callers have to check the pointer too.
  SceneUnit* unit = reinterpret_cast<SceneUnit*>(1);
  EXPECT_EQ(gAircraftTypes->CreateUnit(&unit, "s7.cu"), 0);
  EXPECT_EQ(unit, nullptr);
  record.typeCode = 1;
  record.name = "S1.cu";
  file = dataset::EncodeAircraftFile({record});
  ASSERT_TRUE(gAircraftTypes->LoadImage("S1.cu", file.data(), file.size()));
  EXPECT_EQ(gAircraftTypes->CreateUnit(&unit, "S1.cu"), 0);
  EXPECT_EQ(dynamic_cast<FlyingUnit*>(unit), nullptr);  // a ground unit
  delete unit;

  // The scene's spawn makes nothing of the type with no unit kind, and the
  // unit table stays as it was; the ground type spawns.
  gWorld.bucketCols = 30;
  gWorld.bucketRows = 25;
  gWorld.cellSize = 40.0f;
  gHeightGrid = gWorld.AllocateGrids();
  EXPECT_EQ(gWorld.SpawnUnit(3, 3, 0, "S7.cu"), 0);
  EXPECT_EQ(gWorld.unitCount, 0);
  EXPECT_EQ(gWorld.SpawnUnit(3, 3, 0, "S1.cu"), 1);
  EXPECT_EQ(gWorld.unitCount, 1);
  gWorld.FreeGrids();
  // The height grid pointer came from the grids just freed and would dangle for later tests.
  gHeightGrid = nullptr;
}

TEST_F(AircraftTypesTest, ATextureInTwoFilesComesFromTheEarlierFile) {
  DataSetFolder data;
  ASSERT_TRUE(data.Make("units_texture"));
  auto a = SmallRecord("T1.cu", "same.jpg");
  // The two payloads differ in length and content, so the result tells which file it came from.
  a.textures[0].second = {1, 1, 1};
  auto b = SmallRecord("T2.cu", "same.jpg");
  b.textures[0].second = {2, 2};
  ASSERT_TRUE(dataset::WriteBytes(data.folder + "/aircraft/T1.cu", dataset::EncodeAircraftFile({a})));
  ASSERT_TRUE(dataset::WriteBytes(data.folder + "/aircraft/T2.cu", dataset::EncodeAircraftFile({b})));
  // The files must be on disk by now, since this call reads them.
  MakeAircraftTypes("T1.cu\0T2.cu\0");
  ASSERT_EQ(gAircraftTypes->count, 3);
  std::vector<uint8_t> out;
  EXPECT_EQ(gAircraftTypes->FindTexture(out, "same.jpg", 0), 0);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 1, 1}));
}

}  // namespace
