// The viewer's mouse step as the frame runs it: with no house it consumes
// the click and (while the button is held) the move, and the editor's mode
// switch sets the room mode; over drawn objects it hovers, selects, starts
// the drag and turn panels and runs the drag edit. Adding, deleting and
// expiring objects, and the room menu's commands through the dispatcher.
#include <gtest/gtest.h>

#include <vector>

#include "frame/input_state.h"
#include "platform/sys/random.h"
#include "roomview/room_object.h"
#include "roomview/room_viewer.h"
#include "world/camera.h"
#include "world/frame_clock.h"
#include "world/frame_road.h"
#include "world/scene_world.h"

namespace {

class MouseStep : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = {gRoomMode, gWorld.editRadius, gWorld.editHeight, gEditOptionM1};
    gInput = InputState();
    savedCamera_ = std::move(gCamera);
    gCamera = std::make_unique<Camera>();
    gCamera->eye = {0, 0, 0};
    gRoomViewer.origin = {0, 0, 0};
  }
  void TearDown() override {
    gRoomMode = saved_[0], gWorld.editRadius = saved_[1], gWorld.editHeight = saved_[2];
    gEditOptionM1 = saved_[3];
    gInput = InputState();
    gRoomViewer.DeleteObjects();
    gRoomViewer.DeletePrograms();
    gRoomViewer.panelState = 0;
    gRoomViewer.dragging = 0;
    gRoomViewer.brushMode = 1;
    gCamera = std::move(savedCamera_);
  }
  // The step the program's frame runs.
  static void Step() {
    FrameContext f;
    const FrameHooks hooks = DefaultFrameHooks();
    ASSERT_NE(hooks.roomMouse, nullptr);
    hooks.roomMouse(f);
  }
  // A new object of the table, drawn at the rectangle (when given).
  static RoomObject* Add(int model, Vector3 at = {}) {
    RoomViewer& v = gRoomViewer;
    EXPECT_EQ(v.AddObject(at.x, at.y, at.z, model), 0);
    return v.Object(v.objectCount);
  }
  static void Drawn(std::vector<std::pair<RoomObject*, std::array<int32_t, 4>>> list) {
    gRoomViewer.drawnObjects.clear();
    gRoomViewer.drawnRects.clear();
    for (auto& [o, r] : list) {
      gRoomViewer.drawnObjects.push_back(o);
      gRoomViewer.drawnRects.push_back(r);
    }
    gRoomViewer.drawnCount = static_cast<int32_t>(list.size());
  }
  std::array<int, 4> saved_{};
  std::unique_ptr<Camera> savedCamera_;
};

TEST_F(MouseStep, WithoutAHouseItConsumesClicksAndSwitchesModes) {
  gRoomMode = 1;
  gInput.leftButtonReleased = 1;
  Step();
  EXPECT_EQ(gInput.leftButtonReleased, 0);
  EXPECT_EQ(gRoomViewer.hovered, nullptr);
  // Held and moved: the move is taken, nothing opens.
  gInput.leftButtonDown = 1;
  gInput.mouseMoved = 1;
  gInput.leftButtonReleased = 1;
  Step();
  EXPECT_EQ(gInput.mouseMoved, 0);
  EXPECT_EQ(gInput.leftButtonReleased, 1);
  EXPECT_EQ(gRoomViewer.panelState, 0);
  // The right button switches modes: tool 0, option h 4, option r 2 gives
  // animation edit, kept after the release.
  gInput = InputState();
  gInput.rightButtonDown = 1;
  gWorld.editHeight = 4, gWorld.editRadius = 2;
  Step();
  EXPECT_EQ(gRoomMode, 2);
  EXPECT_EQ(gRoomViewer.brushMode, 2);
  gInput.rightButtonDown = 0;
  gWorld.editRadius = 0;
  Step();
  EXPECT_EQ(gRoomMode, 2);
  // The left button held does not switch.
  gInput.leftButtonDown = 1;
  Step();
  EXPECT_EQ(gRoomMode, 2);
  // With a panel open nothing is touched.
  gInput = InputState();
  gRoomViewer.panelState = 1;
  gInput.leftButtonReleased = 1;
  Step();
  EXPECT_EQ(gInput.leftButtonReleased, 1);
}

TEST_F(MouseStep, HoverTable) {
  // Objects at distances 5, 5, 3 and 20000 from the eye at the origin.
  RoomObject* a = Add(kObjectProgramLink, {5, 0, 0});
  RoomObject* b = Add(kObjectTurnable, {0, 5, 0});
  RoomObject* nearer = Add(kObjectPlain, {0, 0, 3});
  RoomObject* far = Add(kObjectPlain, {20000, 0, 0});
  RoomObject* far2 = Add(kObjectLamp, {0, 20000, 0});
  RoomObject* chair = Add(12, {1, 0, 0});
  RoomObject* tiny = Add(kObjectPlain);
  struct Case {
    const char* what;
    std::vector<std::pair<RoomObject*, std::array<int32_t, 4>>> drawn;
    int x, y;
    RoomObject* hovered;
  };
  const std::vector<Case> cases = {
      {"house models never hover", {{chair, {0, 0, 100, 100}}}, 50, 50, nullptr},
      {"a link inside a chair", {{chair, {0, 0, 100, 100}}, {a, {40, 40, 60, 60}}}, 50, 50, a},
      {"equal distances: the first drawn", {{b, {0, 0, 100, 100}}, {a, {0, 0, 100, 100}}}, 50, 50, b},
      {"the nearer wins", {{a, {0, 0, 100, 100}}, {nearer, {0, 0, 100, 100}}}, 50, 50, nearer},
      {"all 10000 or more away: the first", {{far, {0, 0, 100, 100}}, {far2, {0, 0, 100, 100}}}, 50, 50, far},
      {"two pixels wide shrink to nothing", {{tiny, {200, 200, 202, 202}}}, 201, 201, nullptr},
      {"the shrunk edge is outside", {{a, {0, 0, 100, 100}}}, 1, 50, nullptr},
      {"just inside the shrunk edge", {{a, {0, 0, 100, 100}}}, 2, 2, a},
      {"odd sums round toward minus infinity", {{a, {-5, -5, 0, 0}}}, -3, -3, a},
      {"not toward zero", {{a, {-5, -5, 0, 0}}}, -2, -2, nullptr},
  };
  gRoomMode = 1;
  for (const Case& c : cases) {
    Drawn(c.drawn);
    gRoomViewer.hovered = nullptr;
    gInput.mouseX = c.x, gInput.mouseY = c.y;
    Step();
    EXPECT_EQ(gRoomViewer.hovered, c.hovered) << c.what;
  }
}

TEST_F(MouseStep, HeldAndMovedOverALinkOrATurnableOpensItsPanel) {
  RoomObject* link = Add(kObjectProgramLink);
  RoomObject* turnable = Add(kObjectTurnable);
  RoomObject* plain = Add(kObjectPlain);
  struct Case {
    RoomObject* hovered;
    RoomObject* menuTarget;
    int panel;
    RoomObject* dragTarget;
  };
  for (const Case& c : {Case{link, nullptr, 3, link}, Case{turnable, nullptr, 4, nullptr},
                        Case{plain, nullptr, 0, nullptr}, Case{plain, turnable, 3, turnable},
                        Case{nullptr, nullptr, 0, nullptr}}) {
    gRoomViewer.panelState = 0;
    gRoomViewer.dragTarget = nullptr;
    gRoomViewer.hovered = c.hovered;
    gRoomViewer.menuTarget = c.menuTarget;
    gRoomMode = 1;
    gInput.leftButtonDown = 1;
    gInput.mouseMoved = 1;
    Step();
    EXPECT_EQ(gInput.mouseMoved, 0);
    EXPECT_EQ(gRoomViewer.panelState, c.panel);
    EXPECT_EQ(gRoomViewer.dragTarget, c.dragTarget);
    // The hover stays as it was: the step ended before the pick.
    EXPECT_EQ(gRoomViewer.hovered, c.hovered);
  }
}

TEST_F(MouseStep, AClickOnAHoveredObjectIsConsumedAndALinkHoverOpensTheIconPanel) {
  RoomObject* plain = Add(kObjectPlain);
  Drawn({{plain, {0, 0, 100, 100}}});
  gRoomMode = 1;
  gInput.mouseX = gInput.mouseY = 50;
  gInput.leftButtonReleased = 1;
  gInput.editTool = 2;  // the selection would take a click left over
  Step();
  EXPECT_EQ(gRoomViewer.hovered, plain);
  EXPECT_EQ(gInput.leftButtonReleased, 0);
  EXPECT_EQ(gRoomViewer.candidateCount, 0);

  // A hovered link (closed state 1) within five seconds: a click opens the
  // icon panel; once the time is up the link hover ends.
  RoomObject* link = Add(kObjectProgramLink);
  link->animState = 1;
  gInput.editTool = 0;
  gFrameTimer.deltaMs = 1000;
  gRoomViewer.linkHover = link;
  gLinkHoverTime = 0;
  gInput.leftButtonReleased = 1;
  Step();
  EXPECT_EQ(gRoomViewer.panelState, 6);
  EXPECT_EQ(gInput.leftButtonReleased, 0);
  gRoomViewer.panelState = 0;
  gLinkHoverTime = 4500;
  Step();
  EXPECT_EQ(gRoomViewer.linkHover, nullptr);
  EXPECT_EQ(gLinkHoverTime, 0);
  gFrameTimer.deltaMs = 0;
}

TEST_F(MouseStep, SelectionByThePressPointAndTheDragEdit) {
  RoomObject* chair = Add(12, {0, 0, 9});
  RoomObject* table = Add(13, {0, 0, 4});
  Drawn({{chair, {0, 0, 100, 100}}, {table, {0, 0, 30, 30}}});
  gRoomMode = 1;
  // Tool 2 selects by the press point, not the release point.
  gInput.editTool = 2;
  gInput.clickX[0] = gInput.clickY[0] = 50;  // over the chair only
  gInput.clickX[1] = gInput.clickY[1] = 10;
  gInput.leftButtonReleased = 1;
  gInput.mouseX = gInput.mouseY = 300;
  Step();
  ASSERT_EQ(gRoomViewer.candidateCount, 1);
  EXPECT_EQ(gRoomViewer.SelectedObject(), chair);
  // Over both: the nearer (the table) becomes candidate 0.
  gInput.clickX[0] = gInput.clickY[0] = 10;
  gInput.leftButtonReleased = 1;
  Step();
  ASSERT_EQ(gRoomViewer.candidateCount, 2);
  EXPECT_EQ(gRoomViewer.SelectedObject(), table);
  // A press over nothing leaves the count 0.
  gInput.clickX[0] = gInput.clickY[0] = 500;
  gInput.leftButtonReleased = 1;
  Step();
  EXPECT_EQ(gRoomViewer.candidateCount, 0);
  EXPECT_EQ(gRoomViewer.SelectedObject(), nullptr);
  // Drag edit, option m1 = 1: fifty pixels right move the selection 0.5 along x.
  gInput.clickX[0] = gInput.clickY[0] = 50;
  gInput.leftButtonReleased = 1;
  Step();
  ASSERT_EQ(gRoomViewer.SelectedObject(), chair);
  gRoomMode = 3;
  gInput.editTool = 0;
  gEditOptionM1 = 1;
  gInput.leftButtonDown = 1;
  gInput.mouseX = 100;
  Step();
  gInput.mouseX = 150;
  Step();
  EXPECT_FLOAT_EQ(chair->position.x, 0.5f);
  // The selection holds the object by id: once deleted it is gone, and the
  // drag edit touches nothing (the next object does not step in).
  ASSERT_EQ(gRoomViewer.DeleteObject(chair), 0);
  EXPECT_EQ(gRoomViewer.SelectedObject(), nullptr);
  gInput.mouseX = 250;
  Step();
  EXPECT_FLOAT_EQ(table->position.x, 0.0f);
}

TEST_F(MouseStep, AddingFlagsObjectsByModel) {
  struct Case {
    int model;
    uint32_t flags;
  };
  for (const Case& c : {Case{3, 0x08}, Case{165, 0}, Case{166, 0x01}, Case{168, 0x01},
                        Case{169, 0}, Case{5, 0}}) {
    RoomObject* o = Add(c.model, {1, 2, 3});
    EXPECT_EQ(o->flags, c.flags) << c.model;
    EXPECT_EQ(o->model, c.model);
    EXPECT_FLOAT_EQ(o->position.z, 3.0f);
    EXPECT_EQ(o->animState, 1);
    EXPECT_EQ(o->expiry, 0);
  }
  EXPECT_EQ(gRoomViewer.objectCount, 6);
  // A full table refuses and keeps what it holds.
  while (gRoomViewer.objectCount < kMaxRoomObjects) gRoomViewer.AddObject(0, 0, 0, 5);
  EXPECT_EQ(gRoomViewer.AddObject(0, 0, 0, 5), 1);
  EXPECT_EQ(gRoomViewer.objectCount, kMaxRoomObjects);
}

TEST_F(MouseStep, DeletingClearsWhatPointedAtTheObject) {
  RoomObject* a = Add(5);
  RoomObject* b = Add(6);
  RoomObject* c = Add(7);
  RoomViewer& v = gRoomViewer;
  v.hovered = v.dragTarget = v.menuTarget = v.linkHover = b;
  Drawn({{a, {0, 0, 1, 1}}, {b, {0, 0, 1, 1}}});
  EXPECT_EQ(v.DeleteObject(b), 0);
  EXPECT_EQ(v.objectCount, 2);
  EXPECT_EQ(v.Object(1), a);
  EXPECT_EQ(v.Object(2), c);
  EXPECT_EQ(v.hovered, nullptr);
  EXPECT_EQ(v.dragTarget, nullptr);
  EXPECT_EQ(v.menuTarget, nullptr);
  EXPECT_EQ(v.linkHover, nullptr);
  EXPECT_EQ(v.drawnCount, 0);
  EXPECT_TRUE(v.drawnObjects.empty());
  // Not in the table (any more, or never): 1 and nothing changes.
  RoomObject stranger;
  EXPECT_EQ(v.DeleteObject(&stranger), 1);
  EXPECT_EQ(v.DeleteObject(nullptr), 1);
  EXPECT_EQ(v.objectCount, 2);
}

TEST_F(MouseStep, ExpiryFromObject172OnAndTheRandomSequenceLeftAlone) {
  RoomViewer& v = gRoomViewer;
  gViewerClock = 10000;
  for (int i = 1; i <= 180; ++i) Add(5);
  v.Object(171)->expiry = 5;      // permanent: stays
  v.Object(172)->expiry = 5;      // gone
  v.Object(175)->expiry = 10001;  // after this frame's clock: gone
  v.Object(176)->expiry = 10050;  // just ahead: stays
  v.Object(180)->expiry = 900000;  // pulled back to 50000 ahead
  const uint32_t stays176 = v.Object(176)->id, stays171 = v.Object(171)->id;
  const uint32_t far180 = v.Object(180)->id;
  plat::SeedRand(77);
  const int first = plat::Rand();
  plat::SeedRand(77);
  gFrameTimer.deltaMs = 20;
  v.ExpireObjects();
  EXPECT_EQ(plat::Rand(), first);  // the viewer neither drew nor reseeded
  EXPECT_EQ(gViewerClock, 10020);
  EXPECT_EQ(v.objectCount, 178);
  EXPECT_NE(v.ObjectById(stays171), nullptr);
  EXPECT_NE(v.ObjectById(stays176), nullptr);
  ASSERT_NE(v.ObjectById(far180), nullptr);
  EXPECT_EQ(v.ObjectById(far180)->expiry, 60020);
  gFrameTimer.deltaMs = 0;
}

TEST_F(MouseStep, RoomCommandsThroughTheDispatcher) {
  RoomViewer& v = gRoomViewer;
  auto command = [](uint16_t id) { DispatchCommand(nullptr, id, 0); };
  // 10005: the add-object panel, the left button's flags cleared.
  gInput.leftButtonDown = gInput.leftButtonReleased = 1;
  command(10005);
  EXPECT_EQ(v.panelState, 1);
  EXPECT_EQ(gInput.leftButtonDown, 0);
  EXPECT_EQ(gInput.leftButtonReleased, 0);
  v.panelState = 0;

  // 10006: the menu's target first, else the selected object; nothing
  // without either.
  RoomObject* a = Add(5);
  RoomObject* b = Add(6);
  Add(7);
  const uint32_t aId = a->id;
  v.menuTarget = a;
  command(10006);
  EXPECT_EQ(v.objectCount, 2);
  EXPECT_EQ(v.ObjectById(aId), nullptr);
  v.candidates = {b->id};
  v.candidateCount = 1;
  command(10006);
  EXPECT_EQ(v.objectCount, 1);
  EXPECT_EQ(v.candidateCount, 0);
  EXPECT_EQ(v.SelectedObject(), nullptr);
  command(10006);
  EXPECT_EQ(v.objectCount, 1);

  // 11000 + n: a program carried by a link object opens the icon panel;
  // numbers beyond the program table are no room command.
  for (int i = 0; i < 2; ++i) {
    v.programs.push_back(std::make_unique<ProgramEntry>());
    ++v.programCount;
  }
  RoomObject* link = Add(kObjectProgramLink);
  link->programIndex = 2;
  EXPECT_EQ(v.IsPanelLink(2), 1);
  EXPECT_EQ(v.IsPanelLink(1), 0);
  command(11002);
  EXPECT_EQ(v.panelState, 6);
  v.panelState = 0;
  EXPECT_EQ(v.HandleCommand(nullptr, 11003), 0);
  EXPECT_EQ(v.HandleCommand(nullptr, 11000), 0);
  // An object of another kind carrying the index is no panel link.
  link->model = kObjectPlain;
  EXPECT_EQ(v.IsPanelLink(2), 0);
  // The backups and the video commands are the viewer's too.
  for (uint16_t id : {13200, 13209, 13210, 12000, 12001}) EXPECT_EQ(v.HandleCommand(nullptr, id), 1) << id;
  EXPECT_EQ(v.HandleCommand(nullptr, 13211), 0);
}

}  // namespace
