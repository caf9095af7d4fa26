// Scene start-up and teardown over the generated data set: the order of the
// steps, what each step finds done before it, the terrain fallbacks, and a
// release that leaves nothing behind, so that a second scene starts alike.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dataset/generate.h"
#include "frame/device_objects.h"
#include "frame/render_framework.h"
#include "frame/resource_pack.h"
#include "frame/settings_store.h"
#include "frame/shell.h"
#include "frame/sound_manager.h"
#include "frame/texture_registry.h"
#include "platform/sys/paths.h"
#include "platform/sys/random.h"
#include "platform/window/window.h"
#include "player/scene_player.h"
#include "units/tactical_map.h"
#include "world/camera.h"
#include "world/frame_road.h"
#include "world/scene_objects.h"
#include "world/scene_world.h"
#include "world/terrain_sources.h"
#include "world/view_frustum.h"
#include "tests/world/test_scene.h"

namespace {

// Holds the steps in the order they ran, with failed checks in between. One comparison with an
// expected list therefore tests the order and the checks together.
std::vector<std::string> gCalls;
std::string gElsewhere;  // a folder a step moves to; start-up must come back

void Log(const std::string& step) { gCalls.push_back(step); }
// A failure becomes an extra entry beside the step that found it, so the list comparison fails and
// shows where. A check that holds adds nothing, which keeps the expected lists free of them.
void Check(bool ok, const char* what) {
  if (!ok) gCalls.push_back(std::string("FAILED ") + what);
}

// Each entry records its call and checks what the order promises has
// happened before it (or not yet).
SceneObjectHooks RecordingHooks() {
  // The hooks capture nothing and work through globals, so one set serves both scenes of a test.
  // Arguments that come from the settings go into the logged text, which makes the list comparison
  // check them too.
  SceneObjectHooks h;
  h.initSoundManager = [](plat::WindowHandle) {
    Log("initSoundManager");
    Check(gHeightGrid == nullptr && gWorld.tileScratch != nullptr,
          "sound after the scratch block, before the grid");
    // Leaves the data folder on purpose. Later steps still have to find their files, and Start()
    // expects the current folder to be the data folder again at the end.
    plat::SetCurrentFolder(gElsewhere);
  };
  h.soundDeviceReady = [] {
    Log("soundDeviceReady");
    // Start-up has to carry on when the answer is no: the expected order goes straight on to the
    // sky.
    return false;
  };
  h.makeSky = [] {
    Log("makeSky");
    Check(gCamera != nullptr, "camera before sky");
  };
  h.makeMaterialPalette = [](plat::Device3D* d) {
    Log("makeMaterialPalette");
    Check(d != nullptr && gWorld.groundTexture != nullptr, "ground texture before palette");
  };
  h.makeMeshTable = [] { Log("makeMeshTable"); };
  h.makeAircraftTypes = [](const char*) { Log("makeAircraftTypes"); };
  h.randomiseMesh = [](const char* name, int) { Log(std::string("randomiseMesh ") + name); };
  h.makeSpriteEffects = [](plat::Device3D*) { Log("makeSpriteEffects"); };
  h.makeProjectiles = [](plat::Device3D*) { Log("makeProjectiles"); };
  h.makeGroups = [] { Log("makeGroups"); };
  h.makeGroupDefs = [] { Log("makeGroupDefs"); };
  h.makeTrails = [](int length) { Log("makeTrails " + std::to_string(length)); };
  h.makeFlag = [](int show) { Log("makeFlag " + std::to_string(show)); };
  h.makeHelpPanel = [] { Log("makeHelpPanel"); };
  h.makeQuadNodeStore = [] { Log("makeQuadNodeStore"); };
  h.makeClouds = [](int count, float speed) {
    // The speed is cut to a whole number for the log, so the 3.0 from the settings reads as 3.
    Log("makeClouds " + std::to_string(count) + " " + std::to_string(static_cast<int>(speed)));
  };
  h.makeTransition = [] {
    Log("makeTransition");
    Check(gHeightGrid == nullptr, "objects before the grid");
  };
  h.loadGroups = [] {
    Log("loadGroups");
    Check(gTacticalMap != nullptr, "tactical map before groups");
    // The fallback grid has cells of 40 units, so 500 shows that the terrain file itself has been
    // read by now.
    Check(gWorld.cellSize == 500.0f, "full terrain read before groups");
    bool classed = false;
    // Looks for class bits in any cell of the grid. One marked cell is enough to show that the
    // marking pass ran too early.
    for (int i = 0; i < gWorld.GridColumns() * gWorld.GridRows(); ++i)
      classed |= (gHeightGrid[i] & kCellClassMask) != 0;
    Check(!classed, "groups before the flat cells are marked");
  };
  h.createInitialFleet = [] {
    Log("createInitialFleet");
    Check(gWorld.IsLive() && gWorld.decorationMesh != nullptr, "near window before fleet");
    // Entry 47 is the last of 8 classes times 6 textures, so a table filled from the front is
    // complete once it is set.
    Check(gTerrainDetailTextures[47] != nullptr, "detail textures before fleet");
    // Start() sets gGridColumns to 0 before Init. It must still be 0 here, although
    // gWorld.GridColumns() already gives the real width.
    Check(gFrustum == nullptr && gGridColumns == 0, "fleet before grid size and frustum");
  };
  h.makeTerrain = [](float cellSize, int x, int z, float range) {
    Log("makeTerrain " + std::to_string(static_cast<int>(cellSize)) + " " + std::to_string(x) +
        " " + std::to_string(z) + " " + std::to_string(static_cast<int>(range)));
    // 300 by 250 is the 30 by 25 buckets of the terrain at 10 cells a side. By now the size must
    // have reached the globals as well.
    Check(gFrustum != nullptr && gGridColumns == 300 && gGridRows == 250, "frustum before terrain");
  };

  h.deleteTerrain = [] {
    Log("deleteTerrain");
    // The near window and the frustum must both still exist here. The next hook expects both gone,
    // so the two checks together place their release between these steps.
    Check(gFrustum != nullptr && gWorld.IsLive(), "terrain first");
  };
  h.deleteUnitSlots = [] {
    Log("deleteUnitSlots");
    Check(gFrustum == nullptr && !gWorld.IsLive() && gWorld.decorationMesh == nullptr,
          "frustum and near window before unit slots");
    // The map and the grid must outlast the unit slots. The check in deleteTransition then finds
    // them gone, which pins their release between the two hooks.
    Check(gTacticalMap != nullptr && gHeightGrid != nullptr, "unit slots before map and grid");
  };
  h.deleteTransition = [] {
    Log("deleteTransition");
    Check(gTacticalMap == nullptr && gHeightGrid == nullptr, "map and grid before objects");
  };
  h.deleteClouds = [] { Log("deleteClouds"); };
  h.deleteQuadNodeStore = [] { Log("deleteQuadNodeStore"); };
  h.deleteHelpPanel = [] { Log("deleteHelpPanel"); };
  h.deleteFlag = [] { Log("deleteFlag"); };
  h.deleteTrails = [] { Log("deleteTrails"); };
  h.deleteGroupDefs = [] { Log("deleteGroupDefs"); };
  h.deleteGroups = [] { Log("deleteGroups"); };
  h.deleteProjectiles = [] { Log("deleteProjectiles"); };
  h.deleteSpriteEffects = [] { Log("deleteSpriteEffects"); };
  h.deleteAircraftTypes = [] { Log("deleteAircraftTypes"); };
  h.deleteMeshTable = [] { Log("deleteMeshTable"); };
  h.deleteMaterialPalette = [] {
    Log("deleteMaterialPalette");
    // With the check in deleteSky, this fixes the package's release between the palette and the
    // sky.
    Check(gResourcePack != nullptr, "palette before the package");
  };
  h.deleteSky = [] {
    Log("deleteSky");
    Check(gResourcePack == nullptr, "package before the sky");
  };
  h.releaseSoundManager = [] {
    Log("releaseSoundManager");
    Check(gSoundVisual == nullptr && gPlayerController == nullptr, "music before the sound");
  };
  return h;
}

// The numbers come from SetUp: a trail length of 37, 21 clouds at speed 3, and a flag shown as 0
// because the hide option is set. A new step in start-up needs its entry here at the right place.
const std::vector<std::string> kStartOrder = {
    "initSoundManager", "soundDeviceReady", "makeSky", "makeMaterialPalette", "makeMeshTable",
    "makeAircraftTypes", "randomiseMesh biplane.x", "makeSpriteEffects", "makeProjectiles",
    "makeGroups", "makeGroupDefs", "makeTrails 37", "makeFlag 0", "makeHelpPanel",
    "makeQuadNodeStore", "makeClouds 21 3", "makeTransition", "loadGroups", "createInitialFleet",
    // cell size 500, start cell (0 + 100/2, -(0 + 100/2)), view range 120
    "makeTerrain 500 50 -50 120"};
// Mirrors the start: what was made last goes first, and the sound, started first, goes last. Steps
// that only load or adjust, such as loadGroups and randomiseMesh, have no counterpart.
const std::vector<std::string> kReleaseOrder = {"deleteTerrain",
                                                "deleteUnitSlots",
                                                "deleteTransition",
                                                "deleteClouds",
                                                "deleteQuadNodeStore",
                                                "deleteHelpPanel",
                                                "deleteFlag",
                                                "deleteTrails",
                                                "deleteGroupDefs",
                                                "deleteGroups",
                                                "deleteProjectiles",
                                                "deleteSpriteEffects",
                                                "deleteAircraftTypes",
                                                "deleteMeshTable",
                                                "deleteMaterialPalette",
                                                "deleteSky",
                                                "releaseSoundManager"};

// Gives each test a data set of its own, a hidden window with its framework, and settings that
// differ from the defaults where the hooks log them. Tests change the settings or hooks first and
// then call Start().
class SceneStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data_.Make("scene"));
    folder_ = data_.folder;
    gElsewhere = data_.base.string();
    ASSERT_TRUE(screen_.Open("SceneStartupTestClass", 320, 240));
    // Scene code reaches the framework through this global, so it must be set before Init runs.
    gFramework = &screen_.framework;
    ResetTextureSlots();

    settings_ = std::make_unique<SettingsStore>();
    settings_->SetDefaults();
    std::strcpy(settings_->terrainName, "Default2");
    settings_->trailLength = 37;
    settings_->cloudCount = 21;
    settings_->cloudSpeed = 3.0f;
    settings_->optionFlags |= kOptionHideFlag;
    // gSettings only points at the object that settings_ owns, so a test can change settings_ and
    // the next Start() sees it.
    gSettings = settings_.get();
    // Start-up finds its files from the current folder, so this has to come before any Start().
    ASSERT_TRUE(plat::SetCurrentFolder(folder_));
    gCalls.clear();
    gGridColumns = gGridRows = 0;
  }
  void TearDown() override {
    // The scene goes first, while the hooks it was built with, the window and the data still
    // exist. Releasing again after a test that already did so changes nothing.
    gWorld.Release();
    gSceneObjects = SceneObjectHooks{};
    scene_.End();
  }

  // Starts a scene and checks the state every live scene has.
  void Start() {
    // Cleared so that sizes from an earlier scene cannot pass for this one's, and so that the
    // fleet hook can tell that they are not set yet.
    gGridColumns = gGridRows = 0;
    ASSERT_EQ(gWorld.Init(), 1);
    EXPECT_TRUE(gWorld.IsLive());
    EXPECT_NE(gSceneFrame, nullptr);
    // The data folder's path may run through a symbolic link, so it is resolved before the two
    // strings are compared.
    EXPECT_EQ(plat::GetCurrentFolder(), std::filesystem::canonical(folder_).string());
    ASSERT_NE(gCamera, nullptr);
    EXPECT_NE(gCamera->shadeMap, nullptr);
    EXPECT_NE(gFrustum, nullptr);
    ASSERT_NE(gTacticalMap, nullptr);
    ASSERT_NE(gTacticalMap->mapSurface, nullptr);
    // The tactical map has one pixel for each grid cell, so its size follows the terrain that was
    // loaded.
    EXPECT_EQ(gTacticalMap->mapWidth, gWorld.GridColumns());
    EXPECT_EQ(gTacticalMap->mapHeight, gWorld.GridRows());
    EXPECT_EQ(gGridColumns, gWorld.GridColumns());
    EXPECT_EQ(gGridRows, gWorld.GridRows());
    EXPECT_EQ(gWorld.nearCols, 100);
    EXPECT_EQ(gWorld.nearRows, 100);
    EXPECT_NE(gWorld.tileScratch, nullptr);
    EXPECT_NE(gWorld.decorationIndices, nullptr);
    for (const auto& list : gTerrainIndexLists) EXPECT_NE(list, nullptr);
  }

  void ExpectReleased() {
    EXPECT_FALSE(gWorld.IsLive());
    EXPECT_EQ(gSceneFrame, nullptr);
    EXPECT_EQ(gFrustum, nullptr);
    EXPECT_EQ(gTacticalMap, nullptr);
    EXPECT_EQ(gHeightGrid, nullptr);
    EXPECT_EQ(gResourcePack, nullptr);
    EXPECT_EQ(gSoundVisual, nullptr);
    EXPECT_EQ(gPlayerController, nullptr);
    EXPECT_EQ(gWorld.decorationMesh, nullptr);
    EXPECT_EQ(gWorld.decorationIndices, nullptr);
    ASSERT_NE(gCamera, nullptr);  // the camera lives on with the process
    EXPECT_EQ(gCamera->shadeMap, nullptr);
  }

  TestScene scene_;
  // These references are short names for members of scene_, which must stay declared above them
  // because they are bound to it.
  DataSetFolder& data_ = scene_.data;
  OffscreenFramework& screen_ = scene_.screen;
  std::unique_ptr<SettingsStore>& settings_ = scene_.settings;
  std::string folder_;
};

TEST_F(SceneStartupTest, StartsAndReleasesInOrderAndASecondSceneStartsAlike) {
  gSceneObjects = RecordingHooks();
  // The second round runs the same checks on whatever the first release left, so a global that was
  // not reset shows up as a different order or a failed check.
  for (int scene = 0; scene < 2; ++scene) {
    SCOPED_TRACE(scene);
    gCalls.clear();
    Start();
    EXPECT_EQ(gCalls, kStartOrder);
    // The shipped terrain: 30 x 25 buckets of 500-unit cells, with water.
    EXPECT_EQ(gWorld.bucketCols, 30);
    EXPECT_EQ(gWorld.bucketRows, 25);
    EXPECT_FLOAT_EQ(gWorld.cellSize, 500.0f);
    EXPECT_STREQ(gMapPictureName, "mapinfot");
    EXPECT_FLOAT_EQ(gViewRange, 120.0f);
    uint32_t highest = 0, flat = 0;
    // The bounds are 30 * 10 columns and 25 * 10 rows. The scan gathers the greatest height and
    // the number of flat cells, which tell real terrain from the all-zero fallback.
    for (int i = 0; i < 300 * 250; ++i) {
      highest = std::max(highest, gHeightGrid[i] & kCellHeightMask);
      flat += (gHeightGrid[i] & kCellFlat) != 0;
    }
    EXPECT_GT(highest, 1000u);
    EXPECT_GT(flat, 0u);

    // Drops the start's entries so that the list compared next holds the release alone.
    gCalls.clear();
    EXPECT_EQ(gWorld.Release(), 0);
    EXPECT_EQ(gCalls, kReleaseOrder);
    ExpectReleased();
    // The close path may come again: nothing more happens.
    gCalls.clear();
    EXPECT_EQ(gWorld.Release(), 0);
    EXPECT_TRUE(gCalls.empty());
    ExpectReleased();
  }
}

TEST_F(SceneStartupTest, GroundAndDetailTexturesAreTheDocumentedNames) {
  // The expected picture is worked out by replaying the random sequence. Several seeds are used so
  // that the result does not rest on a single draw.
  for (const uint32_t seed : {1u, 7u, 12345u}) {
    plat::SeedRand(seed);
    // The draws made before the ground is chosen are thrown away: 1 here and 1 + 3 * 21 = 64
    // below, so r is the 66th. A new draw anywhere earlier in start-up shifts this count and
    // breaks the test.
    plat::Rand();  // the sky's fog colours take the first draw
    // The clouds: the editor option, then three draws a cloud.
    for (int i = 0; i < 1 + 3 * settings_->cloudCount; ++i) plat::Rand();
    const int r = plat::Rand();
    // Seeding again gives Start() the same sequence from its beginning, so its own 66th draw
    // equals r.
    plat::SeedRand(seed);
    Start();
    // The count above includes the sky's draw, so the sky must really have been made.
    ASSERT_NE(gSky, nullptr);
    const TextureEntry* ground = FindTextureEntry("land2.bmp");
    ASSERT_NE(ground, nullptr);
    // Compares addresses: the world has to point at the registry's own entry, not at a second
    // texture with the same picture.
    EXPECT_EQ(gWorld.groundTexture, &ground->texture);
    // A draw of 16383 still gives land200.bmp, and 16384 gives land201.bmp. Only the first class
    // varies; the other seven names are fixed.
    const std::string first = r < 16384 ? "land200.bmp" : "land201.bmp";
    const std::string names[8] = {first,         "land209.bmp", "land209.bmp", "land209.bmp",
                                  "land209.bmp", "land209.bmp", "land206.bmp", "land207.bmp"};
    for (int c = 0; c < 8; ++c) {
      const TextureEntry* e = FindTextureEntry(names[c].c_str());
      ASSERT_NE(e, nullptr) << names[c];
      // Each class fills six neighbouring entries with one shared texture. Class 6, for instance,
      // takes entries 36 to 41, all land206.bmp.
      for (int k = 0; k < 6; ++k) EXPECT_EQ(gTerrainDetailTextures[6 * c + k], &e->texture) << c;
    }
    gWorld.Release();
  }
}

TEST_F(SceneStartupTest, TerrainThatCannotBeReadGivesTheFlatStartUpGrid) {
  // A scene of the shipped terrain first, so the fallback must undo its geometry.
  Start();
  gWorld.Release();
  // A readable terrain is put just outside the terrain folder. If a name could climb out, the
  // second case would load it and get cells of 500 units instead of 40.
  std::filesystem::copy_file(folder_ + "/tem/Default2.tem", folder_ + "/outside.tem");
  // Without the package there is no picture either.
  std::filesystem::remove(folder_ + "/TEXPK.DAT");
  struct Case {
    const char* name;
    const char* picture;
  } cases[] = {
      {"missing", "mapinfot"},
      {"..\\outside", "mapinfot"},  // a name may not leave the terrain folder
      {"bmp", "mapinfo0"},         // the picture terrain without a picture
  };
  // Only this hook is replaced and the others stay the program's own, so exactly one entry is
  // expected for each start.
  gSceneObjects.loadGroups = [] { Log("loadGroups"); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::strcpy(settings_->terrainName, c.name);
    gCalls.clear();
    Start();
    EXPECT_EQ(gWorld.bucketCols, 30);
    EXPECT_EQ(gWorld.bucketRows, 25);
    // The fallback has as many buckets as the shipped terrain, so the cell size is what tells them
    // apart.
    EXPECT_FLOAT_EQ(gWorld.cellSize, 40.0f);
    EXPECT_EQ(gGridColumns, 300);
    EXPECT_EQ(gGridRows, 250);
    EXPECT_STREQ(gMapPictureName, c.picture);
    EXPECT_EQ(gCalls.size(), 1u) << "the group file is read over any terrain";
    // Height 0 everywhere: all water.
    bool allWater = true;
    // One comparison tests three things: no height, the flat bit set and the land bit clear. A
    // cell of height 5 would give kCellFlat | 5 and fail.
    for (int i = 0; i < 300 * 250; ++i)
      allWater &= (gHeightGrid[i] & (kCellHeightMask | kCellFlat | kCellLand)) == kCellFlat;
    EXPECT_TRUE(allWater);
    gWorld.Release();
  }
  EXPECT_FLOAT_EQ(gHeightScale, 0.15f);
}

TEST_F(SceneStartupTest, PictureTerrainTakesItsSizeAndHeightsFromThePicture) {
  PictureTerrain picture;
  // Read with the program's own loader, so the expected size follows whatever picture the data set
  // holds.
  ASSERT_TRUE(LoadPictureTerrain(picture));  // the package's map picture
  // Rounds up to whole buckets of 10 cells: a width of 100 gives 10 buckets and 101 gives 11, so
  // the grid can reach up to 9 cells past the picture.
  const int columns = (picture.width + 9) / 10, rows = (picture.height + 9) / 10;
  // Set to another value first, so that 0.15 afterwards proves that start-up wrote it.
  gHeightScale = 1.0f;
  std::strcpy(settings_->terrainName, "bmp");
  gSceneObjects.loadGroups = [] { Log("loadGroups"); };
  Start();
  EXPECT_EQ(gCalls, std::vector<std::string>{"loadGroups"}) << "the group file is read here too";
  EXPECT_STREQ(gMapPictureName, "mapinfo0");
  EXPECT_FLOAT_EQ(gHeightScale, 0.15f);
  EXPECT_FLOAT_EQ(gWorld.cellSize, 400.0f);
  EXPECT_EQ(gWorld.bucketCols, columns);
  EXPECT_EQ(gWorld.bucketRows, rows);
  EXPECT_EQ(gGridColumns, columns * 10);
  uint32_t land = 0;
  // Some land shows that the picture's heights arrived, since the fallback grid of the same name
  // is all water.
  for (int i = 0; i < gGridColumns * gGridRows; ++i) land += (gHeightGrid[i] & kCellLand) != 0;
  EXPECT_GT(land, 0u);
}

}  // namespace

// The program's own hooks: the sound starts with the scene (the effect rows
// from the data set, the engine sound from the program), each frame puts the
// listener at the eye, and the scene's end releases it.
TEST_F(SceneStartupTest, SoundStartsWithTheSceneHearsFromTheEyeAndEndsWithIt) {
  // Chosen before Start() because the sound device is opened during it. Loopback lets the test run
  // without using the system's output.
  gSoundOutput = plat::SoundOutput::kLoopback;
  Start();
  ASSERT_NE(gSoundManager.directSound, nullptr);
  // The engine row has one copy for each aircraft in the settings, so each can sound separately.
  EXPECT_EQ(gSoundManager.rowCopies[kSoundRowEngine], settings_->GetAircraftCount());
  for (int row = 0; row < kSoundRowsBuilt; ++row)
    EXPECT_NE(gSoundManager.rowBuffers[row][0], nullptr) << "row " << row;

  // Moves the camera well away from the origin, so a listener that was never placed cannot match
  // by chance. The comparison is with the eye after the frame, not with the position set here.
  gCamera->position = {1500.0f, 900.0f, -2500.0f};
  ASSERT_EQ(RenderSceneFrame(screen_.objects), plat::kOk);
  plat::SoundVector at;
  gSoundManager.listener->GetPosition(&at);
  EXPECT_FLOAT_EQ(at.x, gCamera->eye.x);
  EXPECT_FLOAT_EQ(at.y, gCamera->eye.y);
  EXPECT_FLOAT_EQ(at.z, gCamera->eye.z);

  gWorld.Release();
  EXPECT_EQ(gSoundManager.directSound, nullptr);
  EXPECT_EQ(gSoundManager.rowCount, 0);
  // This global outlives the scene, so it is put back for the tests that follow.
  gSoundOutput = plat::SoundOutput::kSystem;
}
