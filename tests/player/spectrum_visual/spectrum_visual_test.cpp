// The analyser without a device: the bar meshes, the levels from the ring
// heard now, the grip, dragging and zooming, the popup menu and the commands.
#include <cmath>

#include "platform/ui/popup_menu.h"
#include "visual_fixture.h"

namespace {

using SpectrumTest = VisualTest;

TEST_F(SpectrumTest, BarMeshesFollowTheBoxTemplateAndTheMirrorFacesTheSameWay) {
  const SpectrumVisual& v = Make(&controller);
  const float pitch = 40.0f / 32.0f, w = 0.3f * pitch;
  const float corners[8][2] = {{-w, -w}, {-w, w}, {w, w}, {w, -w}, {-w, -w}, {-w, w}, {w, w}, {w, -w}};
  const uint32_t diffuse[8] = {0x5F5FAFFF, 0xFFFFFF5F, 0xFFFFFF5F, 0x5F5FAFFF,
                               0x5F5FAFFF, 0xFFFFFF5F, 0xFFFFFF5F, 0x5F5FAFFF};
  for (int band : {0, 1, 31}) {
    for (int k = 0; k < 8; ++k) {
      const SpectrumVertex& l = v.LeftVertices()[8 * band + k];
      const SpectrumVertex& r = v.RightVertices()[8 * band + k];
      EXPECT_FLOAT_EQ(l.x, corners[k][0] - band * pitch);
      EXPECT_EQ(l.y, 0.0f);  // the template's tops are at barBase, 0
      EXPECT_FLOAT_EQ(l.z, corners[k][1]);
      EXPECT_EQ(l.diffuse, diffuse[k]);
      EXPECT_EQ(l.specular, 0x001F1F1Fu);
      EXPECT_EQ(r.x, -l.x);
      EXPECT_EQ(r.z, l.z);
      EXPECT_EQ(r.diffuse, l.diffuse);
    }
  }
  // Band i's triangles are band 0's moved by 8 i; the mirror's run the other way round.
  const uint16_t first[6] = {0, 2, 1, 0, 3, 2};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(v.LeftIndices()[36 * 5 + k], first[k] + 40);
  for (int t = 0; t < 36 * 32; t += 3) {
    EXPECT_EQ(v.RightIndices()[t], v.LeftIndices()[t]);
    EXPECT_EQ(v.RightIndices()[t + 1], v.LeftIndices()[t + 2]);
    EXPECT_EQ(v.RightIndices()[t + 2], v.LeftIndices()[t + 1]);
    EXPECT_LT(v.LeftIndices()[t], 256);
  }
  // Every triangle of both sets faces outwards (the template's tops raised to
  // 1 to make a box): on a left-handed device with clockwise fronts the
  // cross product of the edges points out of the box.
  auto outwards = [](const SpectrumVertex* p, const uint16_t* idx, float centreX) {
    for (int t = 0; t < 36; t += 3) {
      float q[3][3] = {};
      for (int n = 0; n < 3; ++n) {
        const SpectrumVertex& s = p[idx[t + n]];
        q[n][0] = s.x;
        q[n][1] = idx[t + n] >= 4 ? 1.0f : 0.0f;
        q[n][2] = s.z;
      }
      float e1[3] = {}, e2[3] = {}, c[3] = {};
      for (int d = 0; d < 3; ++d) {
        e1[d] = q[1][d] - q[0][d];
        e2[d] = q[2][d] - q[0][d];
        c[d] = (q[0][d] + q[1][d] + q[2][d]) / 3.0f - (d == 0 ? centreX : d == 1 ? 0.5f : 0.0f);
      }
      const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                          e1[0] * e2[1] - e1[1] * e2[0]};
      EXPECT_GT(n[0] * c[0] + n[1] * c[1] + n[2] * c[2], 0.0f) << "triangle " << t / 3;
    }
  };
  outwards(v.LeftVertices(), v.LeftIndices(), 0.0f);
  outwards(v.RightVertices(), v.RightIndices(), 0.0f);
}

TEST_F(SpectrumTest, LevelsJumpUpAndFallAtTheirRateFromTheEntryHeardNow) {
  SpectrumVisual& v = Make(&controller);
  // The decoder is 5 entries past the one being heard.
  gSpectrumWriteIndex = 40;
  gSpectrumLatency = 5;
  gSpectrumRing[35].left[0] = 1000.0f;   // ln 2
  gSpectrumRing[35].left[3] = 999000.0f;  // ln 1000
  gSpectrumRing[35].right[7] = 1000.0f;
  gSpectrumRing[40].left[0] = 5e6f;  // written, not yet heard
  v.UpdateSpectrum(0.1f);
  EXPECT_EQ(v.lastEntry, 35);
  EXPECT_FLOAT_EQ(v.levels[0], std::log(2.0f));
  EXPECT_FLOAT_EQ(v.levels[3], std::log(1000.0f));
  EXPECT_FLOAT_EQ(v.levels[32 + 7], std::log(2.0f));
  EXPECT_EQ(v.levels[1], 0.0f);
  EXPECT_EQ(gSpectrumBarsLeft, 4);
  EXPECT_EQ(gSpectrumBarsRight, 8);
  // The tops of the band's box carry the level; its feet stay at 0.
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(v.LeftVertices()[8 * 3 + k].y, k < 4 ? 0.0f : v.levels[3]);
    EXPECT_EQ(v.RightVertices()[8 * 7 + k].y, k < 4 ? 0.0f : v.levels[39]);
  }

  // Silence: no bar falls faster than 5 units a second, and none below 0.
  gSpectrumWriteIndex = 41;
  const float loud = v.levels[3];
  v.UpdateSpectrum(0.25f);
  EXPECT_EQ(v.lastEntry, 36);
  EXPECT_FLOAT_EQ(v.levels[3], loud - 1.25f);
  EXPECT_EQ(v.levels[0], 0.0f);
  EXPECT_EQ(gSpectrumBarsLeft, 4);
  EXPECT_EQ(gSpectrumBarsRight, 0);
  // The same entry again: the targets stay, only the fall goes on.
  v.UpdateSpectrum(0.5f);
  EXPECT_FLOAT_EQ(v.levels[3], loud - 3.75f);
  v.UpdateSpectrum(1.0f);
  EXPECT_EQ(v.levels[3], 0.0f);
  EXPECT_EQ(gSpectrumBarsLeft, 0);
}

TEST_F(SpectrumTest, TheEntryHeardWrapsAroundTheRing) {
  struct Case {
    int32_t written;
    uint32_t latency;
    int32_t heard;
  } cases[] = {{40, 0, 40}, {3, 5, 510}, {3, 512, 3}, {10, 1029, 5}, {0, 0xFFFFFFFFu, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latency);
    SpectrumVisual& v = Make(&controller);
    for (SpectrumFrame& f : gSpectrumRing) f = SpectrumFrame{};
    gSpectrumRing[c.heard].right[0] = 1000.0f;
    gSpectrumWriteIndex = c.written;
    gSpectrumLatency = c.latency;
    v.UpdateSpectrum(0.0f);
    EXPECT_EQ(v.lastEntry, c.heard);
    EXPECT_FLOAT_EQ(v.levels[32], std::log(2.0f));
  }
}

// With tan(fov / 2) = 0.5 and 640 pixels the analyser's depth of 66 gives
// 320 / 33 pixels a unit; the grip's two cells are 12 pixels wide, left of
// x = 320 - 139, and 55 pixels high above y = 240 + 234.
TEST_F(SpectrumTest, TheGripIsTheFootOfTheFirstTwoLeftBars) {
  SpectrumVisual& v = Make(&controller);
  struct Case {
    int x, y;
    int hover;
  } cases[] = {{320 - 145, 440, 1}, {320 - 151, 440, 1}, {320 - 152, 440, 2}, {320 - 163, 440, 2},
               {320 - 164, 440, 0}, {320 - 139, 440, 0}, {320 - 145, 240 + 233, 1},
               {320 - 145, 240 + 234, 0}, {320 - 145, 240 + 180, 1}, {320 - 145, 240 + 179, 0},
               {320 + 145, 440, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    gInput.mouseX = c.x;
    gInput.mouseY = c.y;
    EXPECT_EQ(v.HitTest(), c.hover != 0);
    EXPECT_EQ(v.hoverState, c.hover);
  }
  // No grip while the analyser is off or without a controller; any place while dragging.
  gInput.mouseX = 320 - 145;
  gInput.mouseY = 440;
  v.spectrumEnabled = 0;
  EXPECT_FALSE(v.HitTest());
  v.spectrumEnabled = 1;
  v.dragMode = 1;
  gInput.mouseX = 5;
  EXPECT_TRUE(v.HitTest());
  EXPECT_FALSE(Make(nullptr).HitTest());
}

TEST_F(SpectrumTest, FarOffViewsNeitherOverflowNorDivide) {
  SpectrumVisual& v = Make(&controller);
  gInput.mouseX = 100;
  gInput.mouseY = 100;
  for (float offset : {3e38f, -3e38f, 1e12f}) {
    v.offsetX = v.offsetY = offset;
    v.scaleY = -offset;
    v.HitTest();
  }
  // A view with no width has no grip.
  gBackBufferWidth = 0;
  SpectrumVisual& narrow = Make(&controller);
  EXPECT_FALSE(narrow.HitTest());
  EXPECT_TRUE(std::isfinite(narrow.halfExtentY));
}

class SpectrumMouseTest : public SpectrumTest {
 protected:
  void SetUp() override {
    SpectrumTest::SetUp();
    Make(&controller);
    gInput.mouseX = 320 - 145;
    gInput.mouseY = 440;
  }
  void TearDown() override {
    plat::SetPopupMenuTestHook(nullptr);
    SpectrumTest::TearDown();
  }
  int Send(uint32_t message) { return visual->HandleMouse(nullptr, message, 0, plat::MakeLParam(gInput.mouseX, gInput.mouseY)); }
  int Move(int dx, int dy) {
    gInput.mouseX += dx;
    gInput.mouseY += dy;
    gInput.mouseDeltaX = dx;
    gInput.mouseDeltaY = dy;
    return Send(plat::WM_MOUSEMOVE);
  }
  // Counts the menus shown and notes the last one's items.
  void WatchMenus() {
    plat::SetPopupMenuTestHook([this](plat::MenuHandle menu) {
      ++menus;
      items.clear();
      for (int i = 0; i < plat::GetMenuItemCount(menu); ++i) items.push_back(plat::GetMenuItemText(menu, i));
      if (plat::MenuHandle popup = plat::GetSubMenu(menu, 0))
        for (int i = 0; i < plat::GetMenuItemCount(popup); ++i)
          items.push_back(std::to_string(plat::GetMenuItemId(popup, i)) + " " + plat::GetMenuItemText(popup, i));
      return 0u;
    });
  }
  int menus = 0;
  std::vector<std::string> items;
};

TEST_F(SpectrumMouseTest, ALeftDragMovesTheBarsUntilTheirAnchorReachesTheEdge) {
  const float unit = 33.0f / 320.0f;  // view units per pixel at the depth of 66
  EXPECT_EQ(Send(plat::WM_LBUTTONDOWN), 1);
  EXPECT_EQ(visual->dragMode, 1);
  EXPECT_EQ(Move(10, -20), 1);
  EXPECT_FLOAT_EQ(visual->offsetX, -15.0f + 10 * unit);
  EXPECT_FLOAT_EQ(visual->offsetY, -22.0f + 20 * unit);
  Move(5000, 0);
  EXPECT_EQ(visual->offsetX, visual->halfExtentX);
  Move(0, -5000);
  EXPECT_EQ(visual->offsetY, visual->halfExtentY);
  EXPECT_EQ(Send(plat::WM_LBUTTONUP), 1);
  EXPECT_EQ(visual->dragMode, 0);
  // Off the grip and not dragging: the message is not the analyser's.
  gInput.mouseX = 600;
  gInput.mouseY = 20;
  EXPECT_EQ(Move(1, 1), 0);
  EXPECT_EQ(visual->halfExtentX, 33.0f);
}

TEST_F(SpectrumMouseTest, ARightDragZoomsNearerToTheLimitAndFartherWithoutOne) {
  WatchMenus();
  Send(plat::WM_RBUTTONDOWN);
  EXPECT_EQ(visual->dragMode, 2);
  Move(0, 32);  // down the screen: nearer
  EXPECT_FLOAT_EQ(visual->distance, 66.0f - 3.3f);
  EXPECT_FLOAT_EQ(visual->halfExtentX, visual->distance * 0.5f);
  Move(20, 0);  // sideways: the bars' height
  EXPECT_FLOAT_EQ(visual->scaleY, 2.0f - 0.1f * 20 * visual->distance * 0.5f / 320.0f);
  Move(0, 100000);
  EXPECT_EQ(visual->distance, 10.0f);
  Move(0, -5000);
  Move(0, -50000);
  EXPECT_GT(visual->distance, 1000.0f);
  EXPECT_LE(std::fabs(visual->offsetX), visual->halfExtentX);
  // Released after moving: no menu.
  Send(plat::WM_RBUTTONUP);
  EXPECT_EQ(visual->dragMode, 0);
  EXPECT_EQ(menus, 0);
}

TEST_F(SpectrumMouseTest, ARightClickOnTheGripShowsThePlayerMenu) {
  WatchMenus();
  Send(plat::WM_RBUTTONDOWN);
  Send(plat::WM_RBUTTONUP);
  ASSERT_EQ(menus, 1);
  const std::vector<std::string> shown = {"mp3player",       "Hide Player Buttons", "40082 Previous",
                                          "40083 Play",      "40084 Pause",         "40085 Stop",
                                          "40086 Next",      "40087 Open Files"};
  EXPECT_EQ(items, shown);
  EXPECT_EQ(visual->hoverState, -1);
  EXPECT_EQ(visual->distance, 66.0f);
  // With the buttons hidden the menu offers to show them.
  visual->buttonsShown = 0;
  Send(plat::WM_RBUTTONDOWN);
  Send(plat::WM_RBUTTONUP);
  ASSERT_EQ(menus, 2);
  EXPECT_EQ(items[1], "Display Player Buttons");
  // Without a controller the analyser takes no input at all.
  Make(nullptr);
  EXPECT_EQ(Send(plat::WM_RBUTTONDOWN), 0);
  EXPECT_EQ(Send(plat::WM_RBUTTONUP), 0);
  EXPECT_EQ(menus, 2);
}

TEST_F(SpectrumTest, MenuCommandsReachTheController) {
  struct Case {
    uint16_t id;
    const char* call;
    int buttonsShown;
  } cases[] = {{40082, "previous", 1}, {40083, "play", 1},  {40084, "pause", 1}, {40085, "stop", 1},
               {40086, "next", 1},     {40087, "open", 1},  {40188, nullptr, 0}, {40187, nullptr, 1},
               {40077, nullptr, 1},    {40001, nullptr, 1}, {12, nullptr, 1}};
  SpectrumVisual& v = Make(&controller);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    controller.calls.clear();
    EXPECT_EQ(v.HandleMenuCommand(nullptr, plat::WM_COMMAND, plat::WParam{c.id}, 0), 0);
    EXPECT_EQ(controller.calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    EXPECT_EQ(v.buttonsShown, c.buttonsShown);
  }
  // No controller: nothing happens for any id.
  SpectrumVisual& alone = Make(nullptr);
  alone.HandleMenuCommand(nullptr, plat::WM_COMMAND, 40188, 0);
  EXPECT_EQ(alone.buttonsShown, 1);
}

}  // namespace
