// Clicks in whole scene frames with a house drawn: the generated data set's
// scene started as the program starts it, the demo house placed on a map
// object, and every frame run by the program's own frame with its own
// steps. The tactical map keeps the clicks on its window; every other click
// reaches the house's panels and the room viewer's mouse step, and none is
// left over for the next frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "frame/device_objects.h"
#include "frame/input_state.h"
#include "frame/settings_store.h"
#include "frame/shell.h"
#include "frame/texture_registry.h"
#include "platform/sys/clock.h"
#include "platform/sys/paths.h"
#include "platform/window/window.h"
#include "roomview/icon_panel.h"
#include "roomview/picture_carousel.h"
#include "roomview/program_launcher.h"
#include "roomview/room_map_files.h"
#include "roomview/room_viewer.h"
#include "tests/world/test_scene.h"
#include "units/tactical_map.h"
#include "world/camera.h"
#include "world/frame_road.h"
#include "world/map_object.h"
#include "world/scene_world.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr uint16_t kCmdFirstProgram = 11001;  // the demo house's link of program 1 is a board
// The program's clock as the frames move it: 20 ms a frame, however fast the
// machine draws them, so the panels' fades and glides take as many frames
// on every run.
constexpr uint32_t kFrameMs = 20;
uint32_t gTicks = 1000;

class HouseFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetTickSourceForTesting([] { return gTicks; });
    ASSERT_TRUE(data_.Make("house_frame"));
    ASSERT_TRUE(screen_.Open("HouseFrameTestClass", kWidth, kHeight));
    gFramework = &screen_.framework;
    ResetTextureSlots();
    settings_ = std::make_unique<SettingsStore>();
    settings_->SetDefaults();
    gSettings = settings_.get();
    ASSERT_EQ(gWorld.Init(), 1);
    ASSERT_NE(gTacticalMap, nullptr);
    gInput = InputState();
    gInput.chaseMode = 0;  // the chase camera would take the eye to the fleet
    gFreeFlight = 0;
    gHouseNumber = 2;
    gLastHouseNumber = 0;
    PlaceHouse();
  }
  void TearDown() override {
    gRoomViewer.panelState = 0;
    gRoomViewer.LoadHouse(99);  // empties the viewer (no such house)
    gRoomViewer.areaGrid.clear();
    gIconPanel.boardOpen = 0;
    gHouseNumber = 2;
    gLastHouseNumber = 0;
    gFreeFlight = 1;
    gInput = InputState();
    scene_.End();
    plat::SetTickSourceForTesting(nullptr);
  }

  // The house stands where the tools put it: 3 units left of its start
  // camera and 0.2 behind it.
  void PlaceHouse() {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(plat::ReadWholeFile("house2/maps/maplink.nck", bytes, kMaxRoomMapFileBytes));
    LinkImage links;
    std::string why;
    ASSERT_TRUE(ParseLinkImage(bytes.data(), bytes.size(), true, &links, &why)) << why;
    const float x = links.camera[0] - 3.0f, z = links.camera[2] + 0.2f;
    SceneWorld& w = gWorld;
    ASSERT_EQ(w.AddMapObject(static_cast<int>(x / w.cellSize), static_cast<int>(-z / w.cellSize)), 1);
    MapObject* o = w.MapObjectById(w.mapObjectCount);
    o->kind = kMapObjectHouse;
    o->position = {x, w.HeightAt(x, -z), z};
    house_ = {o->position.x, o->position.y + 9.0f, o->position.z};
  }

  // One frame of the program with the eye in the hall, looking along +x.
  void Frame() {
    gTicks += kFrameMs;
    gCamera->SetPose(house_.x + 2.6f, house_.y + 1.2f, house_.z + 2.5f, 0.05f, -1.5707964f, 0.0f);
    gCamera->velocity = {};
    ASSERT_EQ(RenderSceneFrame(screen_.objects), plat::kOk);
  }

  // A press and a release at a point of the render area, through the
  // window's input handlers, each followed by a frame.
  void Click(int x, int y) {
    gInput.OnLeftButtonDown(screen_.window, 0, plat::MakeLParam(x, y));
    Frame();
    gInput.OnLeftButtonUp(screen_.window, 0, plat::MakeLParam(x, y));
    Frame();
    EXPECT_EQ(gInput.leftButtonReleased, 0) << "a click outlives its frame";
  }

  // The render-area point of a point on the plane facing the camera at a distance.
  static void PlanePoint(float distance, float across, float up, int* x, int* y) {
    const float u = std::tan(gFieldOfView / 2.0f) * 2.0f * distance;
    *x = static_cast<int>(kWidth / 2.0f + across * kWidth / u);
    *y = static_cast<int>(kHeight / 2.0f - up * kWidth / u);
  }

  TestScene scene_;
  DataSetFolder& data_ = scene_.data;
  OffscreenFramework& screen_ = scene_.screen;
  std::unique_ptr<SettingsStore>& settings_ = scene_.settings;
  Vector3 house_{};
};

TEST_F(HouseFrameTest, TheIconBoardAndTheNotFoundPanelTakeTheirClicksTheMapKeepsItsOwn) {
  Frame();
  Frame();
  ASSERT_EQ(gLastHouseNumber, 2);
  ASSERT_EQ(gRoomViewer.programCount, 5);
  ASSERT_EQ(gHouseOnScreen, 1);
  ASSERT_EQ(gTacticalMap->windowWidth, 150);  // the map's window beside the house
  ASSERT_EQ(gTacticalMap->screenWidth, kWidth);
  // The house's links name real programs: none may start here.
  for (int i = 1; i <= gRoomViewer.programCount; ++i)
    gRoomViewer.programs[static_cast<size_t>(i)]->commandLine = "no-such-program-" + std::to_string(i);

  // The room menu opens the board of the link.
  DispatchCommand(screen_.window, kCmdFirstProgram, 0);
  ASSERT_EQ(gRoomViewer.panelState, 6);
  Frame();
  EXPECT_EQ(gIconPanel.boardOpen, 1);

  // A click on the map's window is the map's: the board, which closes on a
  // click beside it, stays open.
  Click(kWidth - 20, 20);
  EXPECT_EQ(gRoomViewer.panelState, 6);

  // A click on icon 6 (cell (1, 1); the board stands 6 units away) starts
  // its program, which cannot start: the not-found panel opens.
  int x = 0, y = 0;
  PlanePoint(6.0f, 0.3f, 0.8f, &x, &y);
  ASSERT_LT(x, kWidth - 150);  // beside the map's window
  gInput.mouseX = x, gInput.mouseY = y;
  // The icons fly in to their cells first (a press on one that has not
  // arrived would drag it to where it is drawn).
  const int i6 = gIconPanel.pageBase + 6;
  for (int i = 0; i < 500 && (std::fabs(gIconPanel.offsetX[i6] - 0.55f) > 0.05f ||
                              std::fabs(gIconPanel.offsetY[i6] - 0.55f) > 0.05f);
       ++i)
    Frame();
  ASSERT_EQ(gIconPanel.hoveredIcon, 6);
  ASSERT_EQ(gIconPanel.ProgramOf(6), 5);
  Click(x, y);
  ASSERT_EQ(gRoomViewer.panelState, 2);
  EXPECT_EQ(gRoomViewer.missingProgram, gRoomViewer.programs[5].get());

  // Its OK button closes it.
  for (int i = 0; i < 30; ++i) Frame();  // it fades in and comes to rest by the mouse
  const float d = gNotFoundPanel.py + 4.0f;
  PlanePoint(d, gNotFoundPanel.px + 0.4f, gNotFoundPanel.py - 1.6f, &x, &y);
  gInput.mouseX = x, gInput.mouseY = y;
  Frame();
  ASSERT_EQ(gNotFoundPanel.hotButton, 1);
  Click(x, y);
  for (int i = 0; i < 30 && gRoomViewer.panelState == 2; ++i) Frame();
  EXPECT_EQ(gRoomViewer.panelState, 0);

  // A press beside the map's window drags in the house: the map keeps its place.
  const int32_t scrollX = gTacticalMap->scrollX, scrollY = gTacticalMap->scrollY;
  gInput.OnLeftButtonDown(screen_.window, 0, plat::MakeLParam(100, 300));
  for (int i = 1; i <= 3; ++i) {
    gInput.mouseX = 100 + 30 * i, gInput.mouseY = 300 - 20 * i;
    Frame();
  }
  EXPECT_EQ(gTacticalMap->scrollX, scrollX);
  EXPECT_EQ(gTacticalMap->scrollY, scrollY);
  gInput.OnLeftButtonUp(screen_.window, 0, plat::MakeLParam(190, 240));
  Frame();
  EXPECT_EQ(gInput.leftButtonReleased, 0);

  // A right click beside the map leaves its edit mode alone and is gone
  // with the frame; on the map's window it ends the mode.
  gTacticalMap->editMode = 2;
  for (const auto& [px, py, mode] : {std::tuple{100, 300, 2}, std::tuple{kWidth - 20, 20, 0}}) {
    gInput.mouseX = gInput.clickX[3] = px;
    gInput.mouseY = gInput.clickY[3] = py;
    gInput.rightButtonReleased = 1;
    Frame();
    EXPECT_EQ(gTacticalMap->editMode, mode);
    EXPECT_EQ(gInput.rightButtonReleased, 0);
  }
}

TEST_F(HouseFrameTest, AClickOnAPictureOfTheHouseChooserPicksThatHouse) {
  gHouseNumber = 0;
  Frame();
  ASSERT_EQ(gHouseOnScreen, 1);
  const PictureCarousel* carousel = HouseCarousel();
  ASSERT_NE(carousel, nullptr);
  ASSERT_GT(carousel->pictureCount, 1);
  // Picture 0 (no house) is in the middle; picture 1 right of it.
  int x = 0, y = 0;
  PlanePoint(carousel->distance, carousel->pitch, 0.0f, &x, &y);
  ASSERT_LT(x, kWidth - 150);
  Click(x, y);
  EXPECT_EQ(gHouseNumber, 1);
}

}  // namespace
