// The tactical map: its line routine, zoom and scroll, the symbol sets from
// the data set and the frame a heading shows, the window's drawing, and the
// menu commands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "tests/units/map/map_fixture.h"
#include "units/waypoint_path.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The pixels DrawLine set in a w x h 32-bit canvas, as (x, y) pairs.
std::vector<std::pair<int, int>> Line(int x0, int y0, int x1, int y1, plat::Rect clip, int w = 12,
                                      int h = 12) {
  std::vector<uint32_t> canvas(static_cast<size_t>(w * h), 0);
  TacticalMap::DrawLine(x0, y0, x1, y1, clip, canvas.data(), 32, 7, w);
  std::vector<std::pair<int, int>> set;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (canvas[static_cast<size_t>(y * w + x)]) set.emplace_back(x, y);
  return set;
}

using Pixels = std::vector<std::pair<int, int>>;

TEST(MapLine, EndPointsStepsAndClip) {
  const plat::Rect all{0, 0, 12, 12};
  // Both ends drawn; the minor coordinate advances by integer division.
  EXPECT_EQ(Line(1, 1, 4, 2, all), (Pixels{{1, 1}, {2, 1}, {3, 1}, {4, 2}}));
  // Drawn from the other end: the same idea, the division counts from there.
  EXPECT_EQ(Line(4, 2, 1, 1, all), (Pixels{{1, 1}, {2, 2}, {3, 2}, {4, 2}}));
  // Steep lines step along y.
  EXPECT_EQ(Line(2, 0, 3, 3, all), (Pixels{{2, 0}, {2, 1}, {2, 2}, {3, 3}}));
  // Ends that meet draw nothing.
  EXPECT_TRUE(Line(5, 5, 5, 5, all).empty());
  // The clip is [left, right) x [top, bottom).
  EXPECT_EQ(Line(0, 3, 6, 3, plat::Rect{2, 0, 5, 12}), (Pixels{{2, 3}, {3, 3}, {4, 3}}));
  EXPECT_TRUE(Line(0, 3, 6, 3, plat::Rect{0, 4, 12, 12}).empty());
  // A line from far away crosses the canvas the way a short one would.
  EXPECT_EQ(Line(-100000000, 5, 100000000, 5, plat::Rect{0, 0, 12, 12}).size(), 12u);
  const Pixels diagonal = Line(-1000000, -1000000, 1000000, 1000000, all);
  ASSERT_EQ(diagonal.size(), 12u);
  EXPECT_EQ(diagonal.front(), (std::pair<int, int>{0, 0}));

  // 16-bit pixels, pitch in pixels.
  std::vector<uint16_t> small(4 * 3, 0);
  TacticalMap::DrawLine(0, 1, 3, 1, plat::Rect{0, 0, 4, 3}, small.data(), 16, 0xF000, 4);
  EXPECT_EQ(small, (std::vector<uint16_t>{0, 0, 0, 0, 0xF000, 0xF000, 0xF000, 0xF000, 0, 0, 0, 0}));
}

TEST(MapSymbols, SetOfRowAndFrameOfHeading) {
  struct RowCase {
    int32_t row, set;
  } rows[] = {
      {0, 0},    {39, 39},  {40, 0},   {45, 5},  // row 45: set 6, "hB5_"
      {48, 8},   {101, 61}, {105, 65}, {139, 65},  // past the placeable rows: the fallback
      {-1, 65},  {1 << 30, 65},
  };
  for (const RowCase& c : rows) EXPECT_EQ(TacticalMap::SymbolSetOfRow(c.row), c.set) << c.row;

  struct FrameCase {
    float heading;
    int32_t frames, frame;
  } frames[] = {
      {kPi / 2 + 0.2f, 16, 0},           // facing that way: frame 0
      {kPi / 2 + 0.2f - 0.4f, 16, 1},    // a little clockwise of it on the map
      {kPi / 2 + 0.2f + 0.01f, 16, 15},  // just past it: the last frame
      {kPi / 2 + 0.2f - kPi, 16, 7},     // half a turn: frame 7 (the factor is a bit short)
      {-20.0f, 16, 15},                  // far outside: one wrap, then clamped
      {kPi / 2 + 0.2f, 1, 0},
      {0.0f, 0, 0},
      {NAN, 16, 0},
  };
  for (const FrameCase& c : frames)
    EXPECT_EQ(TacticalMap::SymbolFrameOf(c.heading, c.frames), c.frame) << c.heading;
}

// The sets load from the data set with sixteen frames each; empty sets and
// the helicopters take their substitutes; the frame a heading picks shows a
// symbol pointing that way on the map.
TEST_F(MapTest, DataSetSymbolsLoadAndPointAlongTheirHeading) {
  EXPECT_EQ(map_->symbolSetCount, kSymbolSetCount);
  for (int s = 0; s < kSymbolSetCount; ++s) {
    EXPECT_EQ(map_->symbolFrameCounts[s], kSymbolFrameLimit) << s;
    ASSERT_NE(map_->symbolFrames[s][15], nullptr) << s;
  }
  EXPECT_EQ(map_->symbolFrames[41], map_->symbolFrames[kNullSymbolSet]);  // set 42 is empty
  EXPECT_EQ(map_->symbolFrames[8], map_->symbolFrames[62]);   // hH9_ shows jbredheli_
  EXPECT_EQ(map_->symbolFrames[18], map_->symbolFrames[63]);  // lAH64_ shows jbblueheli_
  EXPECT_NE(map_->symbolFrames[0], map_->symbolFrames[kNullSymbolSet]);
  EXPECT_GT(map_->symbolWidths[0], 0);
  ASSERT_NE(map_->stripSurface, nullptr);
  EXPECT_NE(PixelAt(*map_->stripSurface, 20, 20), 0u) << "the strip picture was drawn in";

  // Sets 61 and 62 are a blue and a red tank.
  const auto colourCount = [](plat::Surface& s, uint32_t mask) {
    const uint32_t key = PixelAt(s, 0, 0);
    int n = 0;
    for (uint32_t y = 0; y < s.Height(); ++y)
      for (uint32_t x = 0; x < s.Width(); ++x) {
        const uint32_t v = PixelAt(s, static_cast<int>(x), static_cast<int>(y));
        n += v != key && (v & mask) == mask;
      }
    return n;
  };
  plat::Surface& blue = *map_->symbolFrames[60][0];
  plat::Surface& red = *map_->symbolFrames[61][0];
  EXPECT_GT(colourCount(blue, 0x0018), colourCount(blue, 0xC000));
  EXPECT_GT(colourCount(red, 0xC000), colourCount(red, 0x0018));

  // The tank's barrel leads: its farthest pixel from the middle lies the way
  // the group faces.
  for (float heading : {0.0f, kPi / 2, kPi, 1.5f * kPi, 0.8f, 4.0f}) {
    plat::Surface& s = *map_->symbolFrames[60][TacticalMap::SymbolFrameOf(heading, 16)];
    const uint32_t key = PixelAt(s, 0, 0);
    double best = 0, fx = 0, fy = 0;
    for (uint32_t y = 0; y < s.Height(); ++y)
      for (uint32_t x = 0; x < s.Width(); ++x) {
        if (PixelAt(s, static_cast<int>(x), static_cast<int>(y)) == key) continue;
        const double dx = x + 0.5 - s.Width() / 2.0, dy = y + 0.5 - s.Height() / 2.0;
        if (dx * dx + dy * dy > best) best = dx * dx + dy * dy, fx = dx, fy = dy;
      }
    ASSERT_GT(best, 0);
    // On the map a heading h points along (cos h, -sin h).
    const double along = (fx * std::cos(heading) - fy * std::sin(heading)) / std::sqrt(best);
    EXPECT_GT(along, 0.85) << heading;
  }
}

TEST_F(MapTest, MissingSymbolsLeaveEmptySetsAndDrawNothing) {
  ASSERT_TRUE(plat::SetCurrentFolder(saved_));  // no jb folder, no strip here
  map_->Init();
  Screen(640, 480, plat::PixelLayout::kRgb565);
  for (int s = 0; s < kSymbolSetCount; ++s) {
    EXPECT_EQ(map_->symbolFrameCounts[s], 0);
    EXPECT_EQ(map_->symbolFrames[s][0], nullptr);
  }
  ASSERT_EQ(gGroups->CreateGroup(1, 100, 2000, -2000, 0.0f, nullptr), 1);
  Open(0.3f);
  map_->editMode = kMapPlaceGroup;
  map_->placeRow = 200;
  EXPECT_EQ(map_->Update(0.1f), 0);  // symbols with no frames: nothing drawn, nothing read
}

TEST_F(MapTest, ZoomGrowsToItsLimitAndTheWindowStaysInsideTheMap) {
  // The map is 300 x 250 pixels; on 640 x 480 the limit is 250 / 480.
  ASSERT_EQ(map_->mapWidth, 300);
  ASSERT_EQ(map_->mapHeight, 250);
  gInput.f4Held = 1;
  for (int i = 1; i <= 10; ++i) {
    map_->Update(0.016f);
    EXPECT_NEAR(map_->zoom, 0.02f * i, 1e-5f);
  }
  for (int i = 0; i < 40; ++i) map_->Update(0.016f);
  EXPECT_NEAR(map_->zoom, 250.0f / 480.0f, 1e-5f);
  EXPECT_EQ(map_->windowWidth, 300);  // 333 wide by the zoom, lowered to the map
  EXPECT_NEAR(map_->windowHeight, 250, 1);
  gInput.f4Held = 0;
  gInput.f3Held = 1;
  for (int i = 0; i < 40; ++i) map_->Update(0.016f);
  EXPECT_EQ(map_->zoom, 0.0f);
  EXPECT_EQ(map_->windowWidth, 0);

  // A map far larger than the screen stops at 0.99.
  Screen(100, 80, plat::PixelLayout::kRgb565);
  gInput.f3Held = 0;
  gInput.f4Held = 1;
  for (int i = 0; i < 80; ++i) map_->Update(0.016f);
  EXPECT_NEAR(map_->zoom, 0.99f, 1e-5f);
  EXPECT_EQ(map_->windowWidth, 99);
  EXPECT_EQ(map_->windowHeight, 79);
}

TEST_F(MapTest, ScrollIsClampedByCentringAndDragging) {
  Open(0.25f);  // 160 x 120
  struct Case {
    float x, z;
    int32_t scrollX, scrollY;
  } cases[] = {
      {6000, -5000, 150 - 80, 125 - 60},
      {0, 0, 0, 0},
      {100000, -100000, 300 - 160, 250 - 120},
      {-5000, 4000, 0, 0},
  };
  for (const Case& c : cases) {
    gCamera->position = {c.x, 100, c.z};
    map_->CentreOnCamera();
    EXPECT_EQ(map_->scrollX, c.scrollX) << c.x;
    EXPECT_EQ(map_->scrollY, c.scrollY) << c.z;
  }
  // Dragging moves the map against the mouse, inside the same bounds.
  map_->scrollX = map_->scrollY = 10;
  gInput.leftButtonDown = 1;
  gInput.mouseX = 500, gInput.mouseY = 50;
  map_->UpdateEditAndChase(0.016f);  // the drag starts
  gInput.mouseX = 495, gInput.mouseY = 48;
  map_->UpdateEditAndChase(0.016f);
  EXPECT_EQ(map_->scrollX, 15);
  EXPECT_EQ(map_->scrollY, 12);
  EXPECT_EQ(map_->dragged, 1);
  gInput.mouseX = 1000, gInput.mouseY = 1000;
  map_->UpdateEditAndChase(0.016f);
  EXPECT_EQ(map_->scrollX, 0);
  EXPECT_EQ(map_->scrollY, 0);
}

// What a frame of the open window shows: the map image, the symbol of each
// active leader, routes in the side's colour, the selection box, and the
// camera marker in the last 0.8 s of every second.
TEST_F(MapTest, WindowShowsMapSymbolsRoutesAndSelection) {
  map_->FillRect(0, 0, 300, 250, 7);  // a white map
  ASSERT_EQ(gGroups->CreateGroup(1, 100, 4000, -4000, kPi / 2 + 0.2f, nullptr), 1);  // blue
  GroupInstance& g = *gGroups->At(0);
  g.route[0] = {4000, -4000};
  g.routeLength = 2;
  g.route[1] = {6000, -4000};  // pixels (150, 100)
  g.route[2] = {6000, -6000};  // (150, 150)
  map_->selectedGroup = 0;
  Open(0.5f);  // 300 x 240 of the map from (0, 0)
  gCamera->position = {2000, 100, -8000};  // pixel (50, 200)
  gCamera->yaw = 0.0f;                     // the marker points up the map

  map_->Update(0.1f);  // blink timer 0.1: no marker
  plat::Surface& w = *map_->windowSurface;
  EXPECT_EQ(PixelAt(w, 50, 195), 0xFFFFu);
  EXPECT_EQ(PixelAt(w, 299, 0), 0xFFFFu) << "the map image was copied in";
  // The route: from the group (100, 100) to point 0, then 1 -> 2, in blue.
  EXPECT_EQ(PixelAt(w, 140, 100), 0x001Fu);
  EXPECT_EQ(PixelAt(w, 150, 130), 0x001Fu);
  // The selection box, 24 pixels square round the group, in green.
  EXPECT_EQ(PixelAt(w, 88, 95), 0x0700u);
  EXPECT_EQ(PixelAt(w, 112, 105), 0x0700u);
  // The symbol, centred on the group: its key colour is not copied.
  EXPECT_NE(PixelAt(w, 100, 97), 0xFFFFu);
  EXPECT_EQ(PixelAt(w, 100 - 10, 100 - 10), 0xFFFFu);

  map_->Update(0.2f);  // 0.3 s: the marker shows
  EXPECT_EQ(PixelAt(w, 50, 195), 0x001Fu);
  EXPECT_EQ(PixelAt(w, 47, 200), 0u) << "black cross-bar";
  map_->Update(0.75f);  // past 1 s: the timer starts again and the marker hides
  EXPECT_EQ(PixelAt(w, 50, 195), 0xFFFFu);

  // At 32 bits a pixel the same window: routes, box and the symbol, whose
  // 16-bit frames (loaded for the first screen) are converted pixel by pixel
  // and keep their colour key.
  std::vector<uint32_t> symbol16;
  for (int y = 88; y < 112; ++y)
    for (int x = 88; x < 112; ++x) symbol16.push_back(PixelAt(w, x, y));
  Screen(640, 480, plat::PixelLayout::kXrgb8888);
  Open(0.5f);
  map_->Update(0.0f);
  plat::Surface& w32 = *map_->windowSurface;
  EXPECT_EQ(PixelAt(w32, 140, 100) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(PixelAt(w32, 88, 95) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(PixelAt(w32, 100 - 10, 100 - 10) & 0xFFFFFF, 0xFFFFFFu) << "the key stays unseen";
  int symbolPixels = 0;
  for (int y = 88, i = 0; y < 112; ++y)
    for (int x = 88; x < 112; ++x, ++i) {
      const uint32_t v16 = symbol16[static_cast<size_t>(i)], v32 = PixelAt(w32, x, y);
      if (v16 == 0x0700u) continue;  // the selection box, green in either format
      const int want[3] = {int((v16 >> 11) & 31) * 255 / 31, int((v16 >> 5) & 63) * 255 / 63,
                           int(v16 & 31) * 255 / 31};
      const int got[3] = {int(v32 >> 16) & 255, int(v32 >> 8) & 255, int(v32) & 255};
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(got[c], want[c], 4) << x << "," << y;
      symbolPixels += v16 != 0xFFFFu && v16 != 0x0700u;
    }
  EXPECT_GT(symbolPixels, 20) << "the tank symbol is in the compared square";
}

TEST_F(MapTest, EditLinesFollowTheMouseInTheirModes) {
  map_->FillRect(0, 0, 300, 250, 7);
  ASSERT_EQ(gGroups->CreateGroup(1, 100, 4000, -4000, 0.0f, nullptr), 1);
  GroupInstance& g = *gGroups->At(0);
  map_->selectedGroup = 0;
  Open(0.5f);
  const int32_t left = map_->screenWidth - map_->windowWidth;
  // Waypoint mode: from the group (no route yet) to the mouse.
  map_->editMode = kMapAddWaypoints;
  gInput.mouseX = left + 160, gInput.mouseY = 100;
  map_->Update(0.0f);
  EXPECT_EQ(PixelAt(*map_->windowSurface, 130, 100), 0x001Fu);
  // Target mode: the same line; a point target otherwise.
  map_->editMode = kMapSetTarget;
  gInput.mouseX = left + 100, gInput.mouseY = 160;
  map_->Update(0.0f);
  EXPECT_EQ(PixelAt(*map_->windowSurface, 100, 140), 0x001Fu);
  map_->editMode = kMapSelect;
  g.hasTargetPoint = 1;
  g.targetPoint = {2000, 0, -4000};
  map_->Update(0.0f);
  EXPECT_EQ(PixelAt(*map_->windowSurface, 70, 100), 0x001Fu);
  EXPECT_EQ(PixelAt(*map_->windowSurface, 100, 140), 0xFFFFu) << "the target-mode line is gone";
}

TEST_F(MapTest, HoverLabelReadsANameThatFillsItsField) {
  ASSERT_EQ(gGroups->CreateGroup(1, 100, 4000, -4000, 0.0f, nullptr), 1);
  GroupInstance& g = *gGroups->At(0);
  g.isNamed = 1;
  std::memset(g.name, 'W', sizeof g.name);  // no end within the field
  Open(0.5f);
  MouseOver(4000, -4000);
  map_->UpdateEditAndChase(0.0f);
  EXPECT_EQ(map_->hoverGroup, 0);
  map_->Update(0.0f);
  // The label's background lies above the mouse.
  const int32_t x = gInput.mouseX - (map_->screenWidth - map_->windowWidth);
  const uint32_t background = PixelAt(*map_->windowSurface, x + 1, gInput.mouseY - 14);
  // 0xFFC8C8 as the text layer takes colours: blue 255, green and red 200.
  EXPECT_EQ(background & 0x1F, 0x1Fu);
  EXPECT_NEAR((background >> 5) & 0x3F, 200 * 63 / 255, 1);
  EXPECT_NEAR(background >> 11, 200 * 31 / 255, 1);
}

TEST_F(MapTest, CommandsActOnTheSelectedGroupOnly) {
  ASSERT_EQ(gGroups->CreateGroup(1, 100, 4000, -4000, 0.0f, nullptr), 1);
  GroupInstance& g = *gGroups->At(0);
  g.AppendWaypoint(5000, -5000);
  g.hasTargetPoint = 1;
  g.targetGroup = &g;

  // Without a selection the mode commands change nothing.
  map_->selectedGroup = -1;
  for (uint16_t id : {kCmdMapSetPath, kCmdMapSetTarget, kCmdMapDeletePath, kCmdMapClearTarget})
    EXPECT_TRUE(map_->HandleCommand(id));
  EXPECT_EQ(map_->editMode, kMapSelect);
  EXPECT_EQ(g.routeLength, 1);
  map_->selectedGroup = 500;  // names no group
  map_->HandleCommand(kCmdMapSetPath);
  EXPECT_EQ(map_->editMode, kMapSelect);

  map_->selectedGroup = 0;
  map_->HandleCommand(kCmdMapSetPath);
  EXPECT_EQ(map_->editMode, kMapAddWaypoints);
  map_->HandleCommand(kCmdMapSetTarget);
  EXPECT_EQ(map_->editMode, kMapSetTarget);
  map_->HandleCommand(kCmdMapDeletePath);
  EXPECT_EQ(g.routeLength, 0);
  EXPECT_EQ(g.routeCursor, 0);
  map_->HandleCommand(kCmdMapClearTarget);
  EXPECT_EQ(g.hasTargetPoint, 0);
  EXPECT_EQ(g.targetGroup, nullptr);

  struct Place {
    uint16_t id;
    int32_t row;
  } places[] = {{41001, 40}, {41006, 45}, {41100, 139}};
  for (const Place& p : places) {
    EXPECT_TRUE(map_->HandleCommand(p.id));
    EXPECT_EQ(map_->editMode, kMapPlaceGroup);
    EXPECT_EQ(map_->placeRow, p.row);
  }
  EXPECT_FALSE(map_->HandleCommand(41101));
  EXPECT_FALSE(map_->HandleCommand(40077));  // the music player's
}

TEST_F(MapTest, StartUpFillsTheWaypointPathAndLoadsTheMenu) {
  gCamera->position = {1, 2, 3};
  map_->Init();
  ASSERT_NE(map_->waypointPath, nullptr);
  EXPECT_EQ(map_->waypointPath->count, WaypointPath::kFillCount);
  EXPECT_EQ(map_->waypointPath->keyframes[199]->position.z, 3.0f);
  ASSERT_NE(map_->menu, nullptr);
  plat::MenuHandle popup = plat::GetSubMenu(map_->menu, 0);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(plat::GetMenuItemId(popup, 1), kCmdMapSetPath);
  EXPECT_EQ(map_->zoom, 0.0f);
  EXPECT_EQ(map_->chaseDistance, 100.0f);
}

}  // namespace
