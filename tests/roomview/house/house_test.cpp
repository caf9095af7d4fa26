// A house loaded from the data set's demo house: models, objects, rooms,
// doors and lamps indexed, the grid laid out, the start camera taken; backups
// restored; damaged room map files refused with the house left out; and the
// portal walk through open doors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dataset/demo_house.h"
#include "dataset/file_writers.h"
#include "frame/texture_registry.h"
#include "platform/sys/paths.h"
#include "roomview/model_cache.h"
#include "roomview/room_map_files.h"
#include "roomview/room_object.h"
#include "roomview/room_viewer.h"
#include "roomview/static_mesh.h"
#include "world/camera.h"

namespace {

namespace fs = std::filesystem;

// Model slots of the demo house.
constexpr int kHallModel = 5, kBedroomModel = 6, kStudyModel = 7;
constexpr int kDoor2Model = 21, kDoor1Model = 22;

void ClearTextures() {
  while (gUsedTextureSlotCount > 0) ReleaseTextureSlot(gUsedTextureSlots[0]);
  ResetTextureSlots();
  gTextureNameLogLength = 0;
}

std::vector<uint8_t> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void WriteFile(const fs::path& p, const std::vector<uint8_t>& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                           static_cast<std::streamsize>(b.size()));
}
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutF32(std::vector<uint8_t>& b, size_t at, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  PutU32(b, at, v);
}

class HouseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new fs::path(fs::temp_directory_path() / ("house_test_" + std::to_string(getpid())));
    fs::remove_all(*data_);
    for (const auto& [name, bytes] : dataset::DemoHouseFiles({1000.0f, 50.0f, -2000.0f}))
      ASSERT_TRUE(dataset::WriteBytes((*data_ / name).string(), bytes));
    ASSERT_EQ(CompileHouseModels((*data_ / "house2").string().c_str()), 0);
    ClearTextures();
  }
  static void TearDownTestSuite() {
    fs::remove_all(*data_);
    delete data_;
  }
  void SetUp() override {
    ClearTextures();
    ASSERT_TRUE(plat::SetCurrentFolder(data_->string()));
    savedCamera_ = std::move(gCamera);
    gCamera = std::make_unique<Camera>();
    // Every test starts from the generated files.
    maps_ = *data_ / "house2" / "maps";
    for (const char* f : {"maparea.nck", "mapstru.nck", "maplink.nck"})
      original_[f] = ReadFile(maps_ / f);
    backup_ = *data_ / "house2" / "SaveBackup";
    original_["back.nck"] = ReadFile(backup_ / "back.nck");
  }
  void TearDown() override {
    for (const char* f : {"maparea.nck", "mapstru.nck", "maplink.nck"}) WriteFile(maps_ / f, original_[f]);
    WriteFile(backup_ / "back.nck", original_["back.nck"]);
    gCamera = std::move(savedCamera_);
    ClearTextures();
  }

  RoomObject* FirstOfModel(RoomViewer& v, int model) {
    for (int i = 1; i <= v.objectCount; ++i)
      if (v.Object(i)->model == model) return v.Object(i);
    return nullptr;
  }

  static fs::path* data_;
  fs::path maps_, backup_;
  std::map<std::string, std::vector<uint8_t>> original_;
  std::unique_ptr<Camera> savedCamera_;
};
fs::path* HouseTest::data_ = nullptr;

TEST_F(HouseTest, LoadsModelsObjectsIndexGridAndCamera) {
  RoomViewer v;
  ASSERT_EQ(v.LoadHouse(2), 0);
  EXPECT_EQ(plat::GetCurrentFolder(), fs::path(*data_).string());  // back where it started
  EXPECT_EQ(v.modelCount, 19);
  EXPECT_EQ(v.modelSlotCount, 19);
  ASSERT_EQ(v.modelSlots.size(), 19u);
  EXPECT_EQ(v.modelSlots[0], 5);
  EXPECT_EQ(v.objectCount, 23);
  EXPECT_EQ(v.programCount, 5);
  EXPECT_EQ(v.programs[1]->commandLine, "skyrondo /c");
  EXPECT_EQ(v.programs[1]->displayName, "\xC9\xE8\xD6\xC3");  // code page 936

  // Rooms smallest first: bedroom (half size 2.5), study (3.5), hall with
  // its plinth (5.3).
  ASSERT_EQ(v.roomCount, 3);
  EXPECT_EQ(v.roomList[0]->model, kBedroomModel);
  EXPECT_EQ(v.roomList[1]->model, kStudyModel);
  EXPECT_EQ(v.roomList[2]->model, kHallModel);
  ASSERT_EQ(v.animatedCount, 2);
  // Each door joins its two rooms, the smaller first.
  RoomObject* door1 = FirstOfModel(v, kDoor1Model);
  RoomObject* door2 = FirstOfModel(v, kDoor2Model);
  ASSERT_TRUE(door1 && door2);
  EXPECT_EQ(door1->doorRooms->roomCount, 2);
  EXPECT_EQ(door1->doorRooms->rooms[0]->model, kBedroomModel);
  EXPECT_EQ(door1->doorRooms->rooms[1]->model, kHallModel);
  EXPECT_EQ(door2->doorRooms->rooms[0]->model, kStudyModel);
  EXPECT_EQ(door2->doorRooms->rooms[1]->model, kHallModel);
  EXPECT_EQ((door1->membership >> 4) & 0xF, 2);
  // A loaded door keeps its modelled size: the inverse of its normalising scale.
  const StaticMesh* dm = v.HouseModel(kDoor1Model);
  EXPECT_NEAR(door1->scale.x, dm->boundsMax.z / 0.4f, 1e-5);
  // Model objects sit at their model's centre.
  EXPECT_EQ(door1->position.x, dm->centre.x);
  // Every room has its lamp in slot [21] and is a member of itself.
  for (int i = 0; i < 3; ++i) {
    const RoomContents& c = *v.roomList[i]->contents;
    ASSERT_NE(c.lamps[1], nullptr) << i;
    EXPECT_EQ(c.lamps[1]->model, 2);
    EXPECT_EQ(c.lamps[0], nullptr);
    EXPECT_EQ(c.animatedCount, i == 2 ? 2 : 1);
    EXPECT_NE(std::find(c.statics, c.statics + c.staticCount, v.roomList[i]), c.statics + c.staticCount);
  }
  // Furniture belongs to one room: the bed to the bedroom only.
  RoomObject* bed = FirstOfModel(v, 12);
  EXPECT_EQ(bed->membership & 1, 1);
  const RoomContents& bedroom = *v.roomList[0]->contents;
  EXPECT_NE(std::find(bedroom.statics, bedroom.statics + bedroom.staticCount, bed),
            bedroom.statics + bedroom.staticCount);

  // The grid: the plinth's span (10.6 x 9.6) over 140 cells, centred.
  ASSERT_TRUE(v.HasAreaGrid());
  EXPECT_NEAR(v.cellSize, 10.6f / 140.0f, 1e-5);
  EXPECT_NEAR(v.gridOriginX, -0.3f - (150 * v.cellSize - 10.6f) / 2, 1e-4);
  EXPECT_NEAR(v.gridOriginZ, -0.3f - (150 * v.cellSize - 9.6f) / 2, 1e-4);
  // The start camera of the link file: at the entrance, 1.2 above the floor.
  EXPECT_FLOAT_EQ(gCamera->position.x, 1003.0f);
  EXPECT_FLOAT_EQ(gCamera->position.y, 50.0f + 9.0f + 1.2f);
  EXPECT_FLOAT_EQ(gCamera->pitch, 0.08f);
  EXPECT_EQ(gBackupTable[4], 0);
  EXPECT_EQ(gBackupTable[8], 2026 & 0xFF);
}

TEST_F(HouseTest, AMissingHouseFolderLeavesTheViewerEmpty) {
  RoomViewer v;
  ASSERT_EQ(v.LoadHouse(2), 0);
  ASSERT_GT(v.objectCount, 0);
  EXPECT_EQ(v.LoadHouse(7), 0);
  EXPECT_EQ(v.objectCount, 0);
  EXPECT_EQ(v.modelCount, 0);
  EXPECT_EQ(v.programCount, 0);
  EXPECT_EQ(v.roomCount, 0);
  // The grid stays that of the last house whose area file was read.
  EXPECT_TRUE(v.HasAreaGrid());
}

TEST_F(HouseTest, TheHousesMapPictureGoesIntoTheMapImage) {
  // A map image larger than the house's 150 x 150 picture, filled with one
  // value: the picture lands in its top-left corner, the rest stays.
  plat::SurfaceDesc desc;
  desc.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
  desc.width = 300, desc.height = 250;
  desc.pixelFormat = plat::PixelFormatOf(plat::PixelLayout::kRgb565);
  desc.caps = plat::DDSCAPS_SYSTEMMEMORY;
  static std::unique_ptr<plat::Surface> map;
  ASSERT_EQ(plat::Surface::Create(desc, &map), plat::kOk);
  auto texel = [](uint32_t x, uint32_t y) {
    plat::LockedRect l;
    EXPECT_EQ(map->Lock(nullptr, &l), plat::kOk);
    uint16_t v = 0;
    std::memcpy(&v, l.bits + y * l.pitch + 2 * x, 2);
    map->Unlock();
    return v;
  };
  {
    plat::LockedRect l;
    ASSERT_EQ(map->Lock(nullptr, &l), plat::kOk);
    for (uint32_t y = 0; y < 250; ++y)
      for (uint32_t x = 0; x < 300; ++x) std::memcpy(l.bits + y * l.pitch + 2 * x, "\x34\x12", 2);
    map->Unlock();
  }
  gHouseMapSurface = [] { return map.get(); };
  RoomViewer v;
  EXPECT_EQ(v.LoadHouse(2), 0);
  gHouseMapSurface = nullptr;
  int inside = 0;
  for (uint32_t y = 0; y < 150; ++y)
    for (uint32_t x = 0; x < 150; ++x) inside += texel(x, y) != 0x1234;
  EXPECT_GT(inside, 150 * 150 / 2);  // the floor plan is drawn there
  for (uint32_t y = 0; y < 250; ++y)
    for (uint32_t x = 150; x < 300; ++x) ASSERT_EQ(texel(x, y), 0x1234) << x << "," << y;
  for (uint32_t y = 150; y < 250; ++y) ASSERT_EQ(texel(0, y), 0x1234) << y;
  map.reset();
}

TEST_F(HouseTest, DamagedRoomMapFilesLeaveTheHouseOut) {
  const std::vector<uint8_t> stru = original_["mapstru.nck"], link = original_["maplink.nck"];
  const size_t firstRecord = kObjectFileHeadBytes;
  struct Case {
    const char* what;
    const char* file;
    std::function<std::vector<uint8_t>()> bytes;
  } cases[] = {
      {"object count beyond the file", "mapstru.nck", [&] { auto b = stru; PutU32(b, 0, 24); return b; }},
      {"object count beyond any house", "mapstru.nck", [&] { auto b = stru; PutU32(b, 0, 0x7FFFFFFF); return b; }},
      {"last record cut", "mapstru.nck", [&] { auto b = stru; b.resize(b.size() - 1); return b; }},
      {"head cut", "mapstru.nck", [&] { return std::vector<uint8_t>(stru.begin(), stru.begin() + 10); }},
      {"model slot 400", "mapstru.nck", [&] { auto b = stru; PutU32(b, firstRecord + 4, 400); return b; }},
      {"model slot -1", "mapstru.nck", [&] { auto b = stru; PutU32(b, firstRecord + 4, 0xFFFFFFFF); return b; }},
      {"link body beyond the file", "maplink.nck", [&] { auto b = link; PutU32(b, 0, static_cast<uint32_t>(b.size())); return b; }},
      {"link count beyond the body", "maplink.nck", [&] { auto b = link; PutU32(b, 4, 6); return b; }},
      {"link count beyond any house", "maplink.nck", [&] { auto b = link; PutU32(b, 4, 0x80000000u); return b; }},
      {"link without its camera", "maplink.nck", [&] {
         auto b = link; PutU32(b, 0, static_cast<uint32_t>(b.size() - 24 - 24)); b.resize(b.size() - 24); return b; }},
      {"camera not a number", "maplink.nck", [&] { auto b = link; PutF32(b, b.size() - 24, NAN); return b; }},
      {"link head cut", "maplink.nck", [&] { return std::vector<uint8_t>(link.begin(), link.begin() + 20); }},
      {"backup table cut", "back.nck", [&] { return std::vector<uint8_t>(100, 0); }},
  };
  for (const Case& c : cases) {
    const fs::path file = std::string(c.file) == "back.nck" ? backup_ / c.file : maps_ / c.file;
    WriteFile(file, c.bytes());
    RoomViewer v;
    gCamera->position = {1, 2, 3};
    EXPECT_EQ(v.LoadHouse(2), 0) << c.what;
    EXPECT_EQ(v.objectCount, 0) << c.what;
    EXPECT_EQ(v.modelCount, 0) << c.what;
    EXPECT_EQ(v.programCount, 0) << c.what;
    EXPECT_FALSE(v.HasAreaGrid()) << c.what;
    EXPECT_EQ(gCamera->position.x, 1.0f) << c.what;  // nothing of the file was taken
    EXPECT_EQ(plat::GetCurrentFolder(), data_->string()) << c.what;
    WriteFile(file, original_[c.file]);
  }
  // Missing files are not damage: each skips its step.
  fs::rename(maps_ / "maplink.nck", maps_ / "maplink.away");
  RoomViewer v;
  v.LoadHouse(2);
  EXPECT_EQ(v.objectCount, 23);
  EXPECT_EQ(v.programCount, 0);
  fs::rename(maps_ / "maplink.away", maps_ / "maplink.nck");
}

TEST_F(HouseTest, AShortAreaFileFillsOnlyTheCellsItHolds) {
  std::vector<uint8_t> area(8, 0);
  PutU32(area, 0, 0x11223344);
  WriteFile(maps_ / "maparea.nck", area);
  RoomViewer v;
  v.LoadHouse(2);
  ASSERT_TRUE(v.HasAreaGrid());
  EXPECT_EQ(v.areaGrid[0], 0x11223344u);
  EXPECT_EQ(v.areaGrid[1], 0u);
  EXPECT_EQ(v.areaGrid[2], 0xFFFFFFFFu);  // never read: a wall on every level
}

TEST_F(HouseTest, BackupsRestoreObjectsAndLinksButKeepTheCamera) {
  RoomViewer v;
  v.LoadHouse(2);
  // The loader leaves the program in the data folder; the backups are
  // found in the house's folder all the same. Slot 3 has no backup files:
  // nothing changes.
  RoomObject* first = v.Object(1);
  v.RestoreBackup(3);
  EXPECT_EQ(v.Object(1), first);
  // The initial pair keeps the positions and scales of its records (the
  // hall's record says (5, -4.7, 4.5), its model's centre differs).
  gCamera->position = {7, 8, 9};
  v.RestoreBackup(10);
  EXPECT_EQ(v.objectCount, 23);
  EXPECT_FLOAT_EQ(v.Object(1)->position.y, -4.7f);
  EXPECT_FLOAT_EQ(v.Object(4)->scale.x, 1.0f);
  EXPECT_EQ(v.programCount, 5);
  EXPECT_EQ(gCamera->position.x, 7.0f);
  EXPECT_EQ(v.roomCount, 3);
  // A table record naming slot 12 selects the initial pair too; a record
  // naming slot 3 looks for mapstru3.nck.
  auto table = original_["back.nck"];
  PutU32(table, 4 + 20 * 5, 12);
  WriteFile(backup_ / "back.nck", table);
  WriteFile(backup_ / "mapstru3.nck", std::vector<uint8_t>(20, 0));  // no objects
  v.RestoreBackup(5);
  EXPECT_EQ(v.objectCount, 23);
  v.RestoreBackup(3);
  EXPECT_EQ(v.objectCount, 0);
  EXPECT_EQ(v.programCount, 5);  // no maplink3.nck: the links stay
  // The room menu's initial state, from wherever the program stands.
  const std::string elsewhere = fs::temp_directory_path().string();
  ASSERT_TRUE(plat::SetCurrentFolder(elsewhere));
  EXPECT_EQ(v.HandleCommand(nullptr, 13210), 1);
  EXPECT_EQ(v.objectCount, 23);
  EXPECT_EQ(plat::GetCurrentFolder(), fs::canonical(elsewhere).string());
  ASSERT_TRUE(plat::SetCurrentFolder(data_->string()));
  // A damaged backup is refused and loses nothing.
  v.RestoreBackup(10);
  WriteFile(backup_ / "mapstru3.nck", std::vector<uint8_t>(30, 0xFF));
  v.RestoreBackup(3);
  EXPECT_EQ(v.objectCount, 23);
  fs::remove(backup_ / "mapstru3.nck");
}

// A viewer with rooms joined by doors, built by hand: room i is a box model
// of half size 1 + i at x = 10 i; door i sits between rooms i and i + 1.
class WalkTest : public ::testing::Test {
 protected:
  void Build(int rooms) {
    for (int i = 0; i < rooms; ++i) {
      auto* m = new StaticMesh;
      const float h = 1.0f + 0.01f * i;
      m->boundsMin = {-h * 5, -h, -h};
      m->boundsMax = {h * 5, h, h};
      v.modelTable[kFirstHouseModel + i] = m;
      v.modelCount = i + 1;
      auto room = std::make_unique<RoomObject>();
      room->model = kFirstHouseModel + i;
      room->position = {10.0f * i, 0, 0};
      room->flags = kObjectRoom;
      v.objects.push_back(std::move(room));
      auto thing = std::make_unique<RoomObject>();
      thing->model = 1;
      thing->position = {10.0f * i + 1, 0, 0};
      v.objects.push_back(std::move(thing));
    }
    for (int i = 0; i + 1 < rooms; ++i) {
      auto door = std::make_unique<RoomObject>();
      door->model = 1;
      door->position = {10.0f * i + 5, 0, 0};
      door->flags = kObjectAnimated;
      v.objects.push_back(std::move(door));
    }
    v.objectCount = static_cast<int>(v.objects.size()) - 1;
    v.RebuildObjectIndex();
  }
  RoomObject* Door(int i) {
    for (int k = 1; k <= v.objectCount; ++k)
      if ((v.Object(k)->flags & kObjectAnimated) && v.Object(k)->position.x == 10.0f * i + 5)
        return v.Object(k);
    return nullptr;
  }
  RoomObject* Room(int i) {
    for (int k = 1; k <= v.objectCount; ++k)
      if (v.Object(k)->model == kFirstHouseModel + i) return v.Object(k);
    return nullptr;
  }
  PortalWalk Walk(int from) {
    PortalWalk w;
    Room(from)->CollectVisible(&w, nullptr, ++stamp);
    return w;
  }
  RoomViewer v;
  int stamp = 100;
};

TEST_F(WalkTest, ClosedDoorsStopTheWalkOpenOnesLeadOn) {
  Build(3);
  // Closed doors: only the first room (itself, its thing, its door).
  PortalWalk w = Walk(0);
  EXPECT_EQ(w.roomCount, 1);
  EXPECT_EQ(w.collected.size(), 3u);
  // Open, opening or closing doors let the walk through; each object once.
  Door(0)->animState = kDoorOpen;
  Door(1)->animState = kDoorClosing;
  w = Walk(0);
  ASSERT_EQ(w.roomCount, 3);
  EXPECT_EQ(w.rooms[1], Room(1));
  EXPECT_EQ(w.rooms[2], Room(2));
  EXPECT_EQ(w.collected.size(), 3u * 2 + 2);  // rooms, things, two doors
  EXPECT_EQ(w.segmentEnds[0], 3);
  EXPECT_EQ(w.segmentEnds[2], static_cast<int>(w.collected.size()));
  // From the middle room both neighbours are walked.
  w = Walk(1);
  EXPECT_EQ(w.roomCount, 3);
}

TEST_F(WalkTest, TheWalkStopsAtEightRooms) {
  Build(9);  // nine rooms in a row (the index holds nine)
  for (int i = 0; i < 8; ++i) Door(i)->animState = kDoorOpen;
  const PortalWalk w = Walk(0);
  EXPECT_EQ(w.roomCount, kMaxWalkRooms);
  EXPECT_EQ(w.rooms[7], Room(7));
  // Nothing of the ninth room was collected.
  for (RoomObject* o : w.collected) EXPECT_LT(o->position.x, 80.0f);
}

TEST_F(WalkTest, IndexKeepsListsWithinTheirCapacity) {
  Build(9);
  // A tenth room and a tenth door are left out of the lists, not written past them.
  for (int i = 0; i < 2; ++i) {
    auto extra = std::make_unique<RoomObject>();
    extra->model = kFirstHouseModel;
    extra->flags = i ? kObjectAnimated : kObjectRoom;
    v.objects.push_back(std::move(extra));
  }
  v.objectCount += 2;
  v.RebuildObjectIndex();
  EXPECT_EQ(v.roomCount, kIndexListSize);
  EXPECT_EQ(v.animatedCount, kIndexListSize);
}

TEST_F(WalkTest, LampsTakeSlotTwentyOneThenTwenty) {
  Build(1);
  for (int i = 0; i < 3; ++i) {
    auto lamp = std::make_unique<RoomObject>();
    lamp->model = 2;
    lamp->position = {0.5f * i, 0, 0};
    v.objects.push_back(std::move(lamp));
  }
  v.objectCount += 3;
  v.RebuildObjectIndex();
  const RoomContents& c = *Room(0)->contents;
  EXPECT_EQ(c.lamps[1], v.Object(v.objectCount - 2));
  EXPECT_EQ(c.lamps[0], v.Object(v.objectCount));  // the third replaced the second
}

}  // namespace
