// The button panel without a device: the items' flight to the grid, the fade
// timeline on the frame clock, the mouse (hover, clicks, dragging items,
// scrolling and zooming the panel), and the texts drawn into the text
// texture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/surface.h"
#include "player/button_panel.h"
#include "visual_fixture.h"

namespace {

// The fixture's view: 640 x 480, tan(fov / 2) = 0.5, so the panel starts at
// distance 10 with 64 pixels to a panel unit, at (-3.6, -3.75) (pulled up
// from -5 to the view's lower edge).
constexpr float kPixelsPerUnit = 64.0f;

class PanelTest : public VisualTest {
 protected:
  void SetUp() override {
    VisualTest::SetUp();
    Make(&controller);
    panel = visual->panel.get();
  }
  void Settle() {
    for (int i = 0; i < 60; ++i) panel->UpdateButtons();
  }
  // The mouse moved to the middle of a grid cell.
  void Aim(int column, int row) {
    gInput.mouseX = 320 + static_cast<int>(std::floor((column * 0.6f + 0.3f + panel->panelX) * kPixelsPerUnit * 10.0f / panel->distance));
    gInput.mouseY = 240 - static_cast<int>(std::floor((row * 0.35f + 0.175f + panel->panelY) * kPixelsPerUnit * 10.0f / panel->distance));
    Send(plat::WM_MOUSEMOVE);
  }
  int Send(uint32_t message, plat::WParam keys = 0) {
    return visual->HandleMouse(nullptr, message, keys, plat::MakeLParam(gInput.mouseX, gInput.mouseY));
  }
  int Move(int dx, int dy, plat::WParam keys) {
    gInput.mouseX += dx;
    gInput.mouseY += dy;
    return Send(plat::WM_MOUSEMOVE, keys);
  }
  uint32_t Front(int item) const { return panel->buttons[item].vertices[0].diffuse; }

  PlayerButtonPanel* panel = nullptr;
};

TEST_F(PanelTest, ItemsFlyFromTheOriginToTheirGridCells) {
  EXPECT_FLOAT_EQ(panel->panelX, -3.6f);
  EXPECT_FLOAT_EQ(panel->panelY, -3.75f);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(panel->buttons[i].x, 0.0f);
  panel->UpdateButtons();
  EXPECT_FLOAT_EQ(panel->buttons[5].x, 0.3f * 3.0f);  // 30 percent of the way a step
  for (int i = 0; i < 40; ++i) panel->UpdateButtons();  // well within a second of frames
  struct Cell {
    float x, y;
    int column, row;
  } cells[12] = {{0, 0.35f, 0, 0},    {0.6f, 0.35f, 1, 0}, {1.2f, 0.35f, 2, 0}, {1.8f, 0.35f, 3, 0},
                 {2.4f, 0.35f, 4, 0}, {3.0f, 0.35f, 5, 0}, {3.6f, 0.35f, 6, 0}, {5.4f, 0.35f, 9, 0},
                 {0, 0.7f, 0, 1},     {1.8f, 0.7f, 3, 1},  {3.6f, 0.7f, 6, 1},  {5.4f, 0.7f, 9, 1}};
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const PlayerButton& b = panel->buttons[i];
    EXPECT_FLOAT_EQ(b.x, cells[i].x);
    EXPECT_FLOAT_EQ(b.y, cells[i].y);
    EXPECT_EQ(b.column, cells[i].column);
    EXPECT_EQ(b.row, cells[i].row);
    EXPECT_EQ(b.animating, 0);
  }
}

// Left alone the panel fades in for 3 s, stays 3 s, fades out for 3 s and
// stays hidden 3 s; input turns a fade-out round at the alpha it reached.
TEST_F(PanelTest, TheFadeFollowsItsTimelineAndInputTurnsItRound) {
  struct Step {
    int state, alpha;  // after the frame; alpha -1: not checked
  } timeline[] = {{1, -1},  {1, 28},  {1, 56},  {1, 84},  {1, 112}, {1, 140}, {1, 168},
                  {2, 168}, {2, 168}, {2, 168}, {2, 168}, {2, 168}, {2, 168}, {2, 168},
                  {3, 168}, {3, 140}, {3, 112}, {3, 84},  {3, 56},  {3, 28},  {3, 0},
                  {0, 0},   {0, 0},   {0, 0},   {0, 0},   {0, 0},   {0, 0},   {0, 0},
                  {1, 0},   {1, 28}};
  int frame = 0;
  for (const Step& s : timeline) {
    SCOPED_TRACE(frame++);
    panel->Render(nullptr, 0.5f);
    EXPECT_EQ(panel->fadeState, s.state);
    if (s.alpha >= 0) {
      EXPECT_EQ(Front(0) >> 24, static_cast<uint32_t>(s.alpha));
      EXPECT_EQ(panel->buttons[7].vertices[17].diffuse >> 24, static_cast<uint32_t>(s.alpha));
    }
  }
  // Into the fade-out, then a key or button: it fades back in from there.
  for (int i = 0; i < 15; ++i) panel->Render(nullptr, 0.5f);
  ASSERT_EQ(panel->fadeState, 3);
  ASSERT_EQ(Front(0) >> 24, 112u);
  gInput.mouseX = gInput.mouseY = 0;  // off the panel
  EXPECT_EQ(Send(plat::WM_KEYDOWN), 0);
  panel->Render(nullptr, 0.5f);
  EXPECT_EQ(panel->fadeState, 1);
  panel->Render(nullptr, 0.5f);
  EXPECT_EQ(Front(0) >> 24, 112u);
  panel->Render(nullptr, 0.5f);
  EXPECT_EQ(Front(0) >> 24, 140u);
  // While shown, input keeps it shown: its 3 s start again.
  for (int i = 0; i < 3; ++i) panel->Render(nullptr, 0.5f);
  ASSERT_EQ(panel->fadeState, 2);
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 5; ++i) panel->Render(nullptr, 0.5f);
    Send(plat::WM_LBUTTONUP);
  }
  EXPECT_EQ(panel->fadeState, 2);
}

TEST_F(PanelTest, ClicksOnTheButtonsBecomeTheirCommands) {
  Settle();
  const char* commands[6] = {"previous", "play", "pause", "stop", "next", "open"};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    controller.calls.clear();
    Aim(i, 0);
    EXPECT_EQ(Send(plat::WM_LBUTTONDOWN, plat::MK_LBUTTON), 1);
    EXPECT_FLOAT_EQ(panel->buttons[i].pressDepth, 0.1f);
    EXPECT_TRUE(controller.calls.empty());
    EXPECT_EQ(Send(plat::WM_LBUTTONUP), 1);
    EXPECT_EQ(controller.calls, std::vector<std::string>{commands[i]});
    Settle();
    EXPECT_EQ(panel->buttons[i].pressDepth, 0.0f);
  }
  // A click on a wide cell is the panel's, but no command.
  controller.calls.clear();
  Aim(4, 1);  // the title's cell, item 9
  Send(plat::WM_LBUTTONDOWN, plat::MK_LBUTTON);
  EXPECT_EQ(panel->HandleMouse(nullptr, plat::WM_LBUTTONUP, 0, 0), 9 + 1);
  EXPECT_TRUE(controller.calls.empty());
  // Hidden buttons take nothing.
  visual->buttonsShown = 0;
  Aim(1, 0);
  EXPECT_EQ(Send(plat::WM_LBUTTONDOWN, plat::MK_LBUTTON), 0);
}

TEST_F(PanelTest, TheItemUnderTheMouseIsLit) {
  Settle();
  Aim(2, 0);
  EXPECT_EQ(Send(plat::WM_MOUSEMOVE), 1);
  EXPECT_EQ(panel->hoverIndex, 2);
  EXPECT_EQ(Front(2), panel->highlightColour);
  Aim(4, 1);  // the title's cell spans columns 3 to 5
  Send(plat::WM_MOUSEMOVE);
  EXPECT_EQ(panel->hoverIndex, 9);
  EXPECT_EQ(Front(2), panel->normalColour);
  EXPECT_EQ(Front(9), panel->highlightColour);
  gInput.mouseX = 600;
  gInput.mouseY = 20;
  EXPECT_EQ(Send(plat::WM_MOUSEMOVE), 0);
  EXPECT_EQ(panel->hoverIndex, -1);
  EXPECT_EQ(Front(9), panel->normalColour);
}

TEST_F(PanelTest, DraggingAButtonSwapsWithTheItemOnTheDropCellOrMovesAlone) {
  Settle();
  // Play onto Stop's cell, two cells right: they change places.
  Aim(1, 0);
  Send(plat::WM_LBUTTONDOWN, plat::MK_LBUTTON);
  EXPECT_EQ(Move(77, 0, plat::MK_LBUTTON), 1);
  EXPECT_EQ(panel->HandleMouse(nullptr, plat::WM_LBUTTONUP, 0, 0), kPanelHandled);
  EXPECT_TRUE(controller.calls.empty());
  Settle();
  EXPECT_EQ(panel->buttons[1].column, 3);
  EXPECT_FLOAT_EQ(panel->buttons[1].x, 1.8f);
  EXPECT_EQ(panel->buttons[3].column, 1);
  EXPECT_FLOAT_EQ(panel->buttons[3].x, 0.6f);
  // Stop, now in column 1, onto the empty row above the wide cells: alone.
  Aim(1, 0);
  Send(plat::WM_LBUTTONDOWN, plat::MK_LBUTTON);
  Move(0, -45, plat::MK_LBUTTON);
  Send(plat::WM_LBUTTONUP);
  Settle();
  EXPECT_EQ(panel->buttons[3].row, 2);
  EXPECT_FLOAT_EQ(panel->buttons[3].y, 1.05f);
  for (int i : {0, 1, 2, 4, 5}) EXPECT_EQ(panel->buttons[i].row, 0) << i;
  // Saved and restored, the new layout comes back.
  const ButtonPanelImage saved = panel->Image();
  Make(&controller);
  panel = visual->panel.get();
  ButtonPanelWords words;
  words.panelX = saved.panelX;
  words.panelY = saved.panelY;
  words.distance = saved.distance;
  std::memcpy(words.slots, saved.slots, sizeof words.slots);
  panel->Restore(words);
  EXPECT_EQ(panel->buttons[3].row, 2);
  EXPECT_EQ(panel->buttons[1].column, 3);
}

TEST_F(PanelTest, DraggingPastTheEndsScrollsThePanelToTheViewEdges) {
  Settle();
  Aim(4, 0);
  Send(plat::WM_LBUTTONDOWN, plat::MK_LBUTTON);
  Move(100, 0, plat::MK_LBUTTON);  // 1.5625 units: Next at 3.96
  EXPECT_FLOAT_EQ(panel->buttons[4].x, 2.4f + 100 / kPixelsPerUnit);
  EXPECT_FLOAT_EQ(panel->panelX, -3.6f);
  Move(400, 0, plat::MK_LBUTTON);  // past the end: the panel goes right to the view's edge
  EXPECT_FLOAT_EQ(panel->buttons[4].x, 6.6f);
  EXPECT_FLOAT_EQ(panel->panelX, 5.0f - 7.2f);
  Move(-2000, 0, plat::MK_LBUTTON);
  EXPECT_EQ(panel->buttons[4].x, 0.0f);
  EXPECT_FLOAT_EQ(panel->panelX, -5.0f);
  Move(0, -1000, plat::MK_LBUTTON);  // up: the panel rises to the top edge
  EXPECT_FLOAT_EQ(panel->buttons[4].y, 4.2f);
  EXPECT_FLOAT_EQ(panel->panelY, 3.75f - 4.2f);
  Move(0, 2000, plat::MK_LBUTTON);
  EXPECT_FLOAT_EQ(panel->buttons[4].y, 0.35f);
  EXPECT_FLOAT_EQ(panel->panelY, -3.75f);
  Send(plat::WM_LBUTTONUP);
}

TEST_F(PanelTest, ARightDragMovesThePanelNearerOrFartherWithinItsRange) {
  Settle();
  Aim(0, 0);
  EXPECT_EQ(Send(plat::WM_RBUTTONDOWN, plat::MK_RBUTTON), 1);
  Move(0, 32, plat::MK_RBUTTON);  // down the screen: nearer
  EXPECT_FLOAT_EQ(panel->distance, 10.0f - 32 * 10.0f / 640.0f);
  Move(0, 1000, plat::MK_RBUTTON);
  EXPECT_FLOAT_EQ(panel->distance, 7.2f);  // the panel's width fills the view
  Move(0, -100000, plat::MK_RBUTTON);
  EXPECT_FLOAT_EQ(panel->distance, 8 * 7.2f);
  EXPECT_EQ(Send(plat::WM_RBUTTONUP), 1);
  EXPECT_TRUE(controller.calls.empty());
  // A right release with nothing pressed changes no item.
  Settle();
  const ButtonPanelImage before = panel->Image();
  Aim(2, 0);
  Send(plat::WM_RBUTTONUP);
  EXPECT_EQ(std::memcmp(before.slots, panel->Image().slots, sizeof before.slots), 0);
}

class PanelTextTest : public PanelTest {
 protected:
  class StatusController : public RecordingController {
   public:
    void GetStatus(PlayerStatus* out) override { *out = status; }
    PlayerStatus status;
  };
  void SetUp() override {
    VisualTest::SetUp();
    Make(&source);
    panel = visual->panel.get();
    plat::SurfaceDesc desc;
    desc.flags = plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT | plat::DDSD_CAPS;
    desc.width = desc.height = 256;
    desc.pixelFormat = plat::PixelFormatOf(plat::PixelLayout::kArgb4444);
    desc.caps = plat::DDSCAPS_OFFSCREENPLAIN | plat::DDSCAPS_SYSTEMMEMORY;
    ASSERT_EQ(plat::Surface::Create(desc, &panel->textSurface), plat::kOk);
    ASSERT_GT(panel->font->LineHeight(), 0) << "no font";
    h = panel->font->LineHeight();
    clock = {};
    clock.tm_year = 126;
    clock.tm_mon = 1;
    clock.tm_mday = 3;
    clock.tm_hour = 13;
    clock.tm_min = 5;
    clock.tm_sec = 9;
    clock.tm_wday = 2;
    PlayerButtonPanel::localTime = [] { return clock; };
    PlayerStatus& s = source.status;
    s.trackCount = 3;
    s.trackNumber = 2;
    s.lengthTotalSeconds = 3725;
    s.lengthHours = 1;
    s.lengthMinutes = 2;
    s.lengthSeconds = 5;
    std::strcpy(s.title, "/music/first.mp3");
    s.posMinutes = 1;
    s.posSeconds = 5;
    s.posTotalSeconds = 65.0f;
    s.generation = 1;
  }
  void TearDown() override {
    PlayerButtonPanel::localTime = saved;
    PanelTest::TearDown();
  }
  // The texels text makes at line y as the font draws it on its own.
  std::vector<uint16_t> Expected(const char* text, int32_t* width) {
    std::vector<uint16_t> t(256 * 256, 0);
    int32_t bottom = 256;
    *width = 256;
    panel->font->DrawText(0, 0, t.data(), 512, width, &bottom, text);
    return t;
  }
  // Whether lines [line, line + count) of the text texture hold exactly the text.
  bool Shows(int line, const char* text, int count = 1) {
    int32_t width = 0;
    const std::vector<uint16_t> want = Expected(text, &width);
    plat::LockedRect lr;
    if (panel->textSurface->Lock(nullptr, &lr) != plat::kOk) return false;
    bool same = true;
    for (int r = 0; r < count * h && same; ++r)
      same = std::memcmp(lr.bits + (line * h + r) * lr.pitch, &want[r * 256], 256 * 2) == 0;
    panel->textSurface->Unlock();
    return same;
  }
  const PanelVertex* Face(int item) const { return panel->buttons[item].vertices + 16; }

  static inline std::tm clock{};
  std::tm (*saved)() = PlayerButtonPanel::localTime;
  StatusController source;
  int h = 0;
};

TEST_F(PanelTextTest, TheLinesShowTheStatusAndTheLocalDate) {
  panel->DrawTexts();
  EXPECT_TRUE(Shows(0, "Elapsed 0:1:5"));
  EXPECT_TRUE(Shows(1, "Total time 1:2:5"));
  EXPECT_TRUE(Shows(2, "Number 2 of 3"));
  EXPECT_TRUE(Shows(3, "Febuary 3,2026"));
  EXPECT_TRUE(Shows(4, "13:5:9 Tue"));
  EXPECT_TRUE(Shows(5, "/music/first.mp3"));
  // Each cell's face shows its lines.
  int32_t width = 0;
  Expected("Number 2 of 3", &width);
  EXPECT_FLOAT_EQ(Face(8)[1].u, width / 256.0f);
  EXPECT_FLOAT_EQ(Face(8)[0].v, 2.0f * h / 256.0f);
  EXPECT_FLOAT_EQ(Face(8)[2].v, 3.0f * h / 256.0f);
  EXPECT_FLOAT_EQ(Face(10)[0].v, 3.0f * h / 256.0f);
  EXPECT_FLOAT_EQ(Face(10)[3].v, 5.0f * h / 256.0f);
  // The marker stands at the share of the track played.
  EXPECT_FLOAT_EQ(Face(11)[0].x, 0.915f * 1.8f * 65.0f / 3725.001f);
  EXPECT_FLOAT_EQ(Face(11)[1].x - Face(11)[0].x, 0.05f);

  struct Month {
    int month;
    const char* line;
  } months[] = {{9, "October 3,2026"}, {10, "November 3,2026"}, {0, "January 3,2026"}};
  for (const Month& m : months) {
    clock.tm_mon = m.month;
    ++source.status.posSeconds;
    panel->DrawTexts();
    EXPECT_TRUE(Shows(3, m.line)) << m.line;
  }
}

TEST_F(PanelTextTest, TextsRedrawWhenThePositionOrTheTrackChanges) {
  panel->DrawTexts();
  const uint64_t drawn = panel->textSurface->ContentVersion();
  // The same second (a paused track): nothing, not even the clock.
  clock.tm_sec = 10;
  panel->DrawTexts();
  EXPECT_EQ(panel->textSurface->ContentVersion(), drawn);
  EXPECT_TRUE(Shows(4, "13:5:9 Tue"));
  // Another track with the same number, list size and second: its title shows.
  std::strcpy(source.status.title, "/music/second.mp3");
  source.status.generation = 2;
  panel->DrawTexts();
  EXPECT_TRUE(Shows(5, "/music/second.mp3"));
  EXPECT_TRUE(Shows(4, "13:5:10 Tue"));
  // A long title wraps onto further lines and the cell shows them all.
  std::string title = "/music";
  while (title.size() < 120) title += "/a longer folder name";
  std::strcpy(source.status.title, title.c_str());
  source.status.generation = 3;
  panel->DrawTexts();
  EXPECT_GE(Face(9)[2].v - Face(9)[0].v, 2.0f * h / 256.0f);
  // A position past the reported length keeps the marker at the end.
  source.status.posTotalSeconds = 9000.0f;
  ++source.status.posSeconds;
  panel->DrawTexts();
  EXPECT_FLOAT_EQ(Face(11)[0].x, 0.915f * 1.8f);
}

}  // namespace
