#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "roomview/icon_panel.h"
#include "roomview/room_map_files.h"
#include "roomview/room_viewer.h"

namespace {

class Board : public ::testing::Test {
 protected:
  void SetUp() override {
    gRoomViewer.DeletePrograms();
    for (int i = 0; i < 3; ++i) {
      gRoomViewer.programs.push_back(std::make_unique<ProgramEntry>());
      ++gRoomViewer.programCount;
    }
    gRoomViewer.panelState = 6;
    b_.ResetTables();
    b_.Open(1);  // fly-in 1 keeps offsetX
  }
  void TearDown() override {
    gRoomViewer.DeletePrograms();
    gRoomViewer.panelState = 0;
  }
  // The board point at the middle of a cell (the board not moved).
  float CellX(int cx) const { return b_.scrollX + 0.55f * static_cast<float>(cx) + 0.25f; }
  float CellY(int cy) const { return b_.scrollY - b_.lift + 0.55f * static_cast<float>(cy) + 0.25f; }
  void Settle() {
    for (int i = 0; i < 100; ++i) b_.Track(-50, -50, false, 1000);
  }
  IconPanel b_;
};

TEST_F(Board, StartingTables) {
  IconPanel& b = b_;
  b.ResetTables();
  for (int p = 0; p < 5; ++p) {
    EXPECT_EQ(b.cellX[25 * p + 13], 2);
    EXPECT_EQ(b.cellY[25 * p + 13], 3);
    EXPECT_EQ(b.cellIcon[25 * p + 13], 13);
    EXPECT_FLOAT_EQ(b.offsetX[25 * p + 13], 0.55f * 3);
    EXPECT_EQ(b.pageLink[25 * p + 19], 0);
    EXPECT_EQ(b.pageLink[25 * p + 22], 3);  // column 4 turns pages 1 to 5
  }
  std::string why;
  IconPanelTables t;
  t.cellX = b.cellX, t.cellY = b.cellY, t.cellIcon = b.cellIcon, t.pageLink = b.pageLink;
  EXPECT_TRUE(CheckIconPanelTables(t, &why)) << why;
}

// Opening on a clock at a multiple of 5 starts every icon in the board's
// middle; they settle into their cells by at most 0.0009 a millisecond.
TEST_F(Board, OpeningFlyInAndSettling) {
  IconPanel& b = b_;
  b.Open(1000);
  for (int i = 0; i < 25; ++i) {
    EXPECT_FLOAT_EQ(b.offsetX[i], 1.1f);
    EXPECT_FLOAT_EQ(b.offsetY[i], 1.1f);
  }
  b.Track(-50, -50, false, 100);  // 0.09 at most
  EXPECT_FLOAT_EQ(b.offsetX[0], 1.1f - 0.09f);
  EXPECT_FLOAT_EQ(b.offsetY[24], 1.1f + 0.09f);
  EXPECT_FLOAT_EQ(b.offsetX[12], 1.1f);  // icon 12 sits in the middle cell
  b.Track(-50, -50, false, 100000);  // a big step halves the distance
  EXPECT_FLOAT_EQ(b.offsetX[0], (1.1f - 0.09f) / 2);
  Settle();
  EXPECT_NEAR(b.offsetX[24], 2.2f, 1e-4);
  EXPECT_NEAR(b.offsetY[24], 2.2f, 1e-4);
}

TEST_F(Board, HoverFindsTheIconInTheCell) {
  IconPanel& b = b_;
  b.Track(CellX(2), CellY(3), false, 0);
  EXPECT_EQ(b.hoveredIcon, 13);
  b.Track(b.scrollX - 0.01f, CellY(3), false, 0);  // left of the first column
  EXPECT_EQ(b.hoveredIcon, -1);
  b.Track(CellX(5), CellY(0), false, 0);  // beyond the last column
  EXPECT_EQ(b.hoveredIcon, -1);
  // While the button is held the hover stays with the pressed icon.
  b.Track(CellX(1), CellY(1), false, 0);
  EXPECT_EQ(b.hoveredIcon, 6);
  b.Track(CellX(1), CellY(1), true, 0);
  b.Track(-50, -50, true, 0);
  EXPECT_EQ(b.hoveredIcon, 6);
}

// A press and release without a move starts the icon's program; one that
// moved more than 0.02 starts nothing; an index outside the table is none.
TEST_F(Board, ClickStartsTheProgramDragDoesNot) {
  IconPanel& b = b_;
  b.programIndex[7] = 2;
  b.programIndex[8] = 9;  // beyond the 3 entries
  Settle();
  b.Track(CellX(1), CellY(2), false, 0);
  ASSERT_EQ(b.hoveredIcon, 7);
  b.Track(CellX(1) + 0.015f, CellY(2), true, 0);
  b.Track(CellX(1) + 0.015f, CellY(2), true, 0);
  EXPECT_EQ(b.Release(CellX(1), CellY(2)), 2);
  EXPECT_EQ(gRoomViewer.panelState, 6);  // on the board: it stays open

  b.Track(CellX(1), CellY(2), false, 0);
  b.Track(CellX(1), CellY(2), true, 0);
  b.Track(CellX(1) + 0.03f, CellY(2), true, 0);
  EXPECT_EQ(b.Release(CellX(1) + 0.03f, CellY(2)), 0);

  b.Track(CellX(1), CellY(3), false, 0);
  ASSERT_EQ(b.hoveredIcon, 8);
  b.Track(CellX(1), CellY(3), true, 0);
  EXPECT_EQ(b.Release(CellX(1), CellY(3)), 0);
}

// Dragging an icon onto another cell swaps the two icons' cells.
TEST_F(Board, DropOnAnotherCellSwaps) {
  IconPanel& b = b_;
  Settle();
  b.Track(CellX(0), CellY(0), false, 0);
  ASSERT_EQ(b.hoveredIcon, 0);
  b.Track(CellX(0), CellY(0), true, 0);
  b.Track(CellX(0) + 0.55f, CellY(0), true, 0);  // one cell across
  EXPECT_EQ(b.cellX[0], 1);
  EXPECT_EQ(b.cellY[0], 0);
  EXPECT_EQ(b.cellX[5], 0);  // icon 5 took the old cell
  EXPECT_EQ(b.cellY[5], 0);
  EXPECT_EQ(b.cellIcon[5 * 1 + 0], 0);
  EXPECT_EQ(b.cellIcon[0], 5);
  EXPECT_FLOAT_EQ(b.offsetZ[0], 0.2f);  // lifted while dragged
  b.Release(CellX(1), CellY(0));
  EXPECT_FLOAT_EQ(b.offsetZ[0], 0.0f);
  Settle();
  EXPECT_NEAR(b.offsetX[5], 0.0f, 1e-4);
  EXPECT_NEAR(b.offsetX[0], 0.55f, 1e-4);
}

// Past the board's right edge (offset above 2.2) the board scrolls by the excess.
TEST_F(Board, DraggingPastTheEdgeScrollsTheBoard) {
  IconPanel& b = b_;
  Settle();
  const float x0 = CellX(4), y0 = CellY(0);
  b.Track(x0, y0, false, 0);
  ASSERT_EQ(b.hoveredIcon, 20);
  const float startScroll = b.scrollX;
  b.Track(x0, y0, true, 0);
  b.Track(x0 + 0.5f, y0, true, 0);
  EXPECT_NEAR(b.scrollX, startScroll + 0.5f, 1e-5);
  EXPECT_FLOAT_EQ(b.offsetX[20], 2.2f);
}

// A page icon of another page turns to it (its icons starting where the
// old page's were); the current page's own page icon does nothing.
TEST_F(Board, PageIcons) {
  IconPanel& b = b_;
  Settle();
  b.offsetX[3] = 0.123f;
  b.Track(CellX(4), CellY(0), false, 0);  // icon 20: page 1, the current page
  ASSERT_EQ(b.hoveredIcon, 20);
  b.Track(CellX(4), CellY(0), true, 0);
  b.Release(CellX(4), CellY(0));
  EXPECT_EQ(b.page, 0);
  b.Track(CellX(4), CellY(2), false, 0);  // icon 22: page 3
  b.Track(CellX(4), CellY(2), true, 0);
  b.Release(CellX(4), CellY(2));
  EXPECT_EQ(b.page, 2);
  EXPECT_EQ(b.pageBase, 50);
  EXPECT_FLOAT_EQ(b.offsetX[50 + 3], 0.123f);
  EXPECT_EQ(gRoomViewer.panelState, 6);
  // The programs shown are the new page's; a page icon's stays the first page's.
  b.programIndex[50 + 4] = 1, b.programIndex[4] = 2, b.programIndex[21] = 3;
  EXPECT_EQ(b.ProgramOf(4), 1);
  EXPECT_EQ(b.ProgramOf(21), 3);
}

TEST_F(Board, AReleaseBesideTheBoardClosesIt) {
  IconPanel& b = b_;
  b.boardOpen = 1;
  b.Track(b.scrollX + 1.0f, b.scrollY + 1.0f, false, 0);
  b.Release(b.scrollX + 1.0f, b.scrollY + 1.0f);  // on the board
  EXPECT_EQ(gRoomViewer.panelState, 6);
  b.Track(b.scrollX + 2.8f, b.scrollY + 1.0f, false, 0);
  b.Release(b.scrollX + 2.8f, b.scrollY + 1.0f);
  EXPECT_EQ(gRoomViewer.panelState, 0);
  EXPECT_EQ(b.boardOpen, 0);
}

// The link file's plane numbers are indices: a value off the board refuses
// the file with the plane and entry named.
TEST(IconTables, BadPlaneNumbersAreRefused) {
  IconPanel fresh;
  auto good = [&] {
    IconPanelTables t;
    t.cellX = fresh.cellX, t.cellY = fresh.cellY, t.cellIcon = fresh.cellIcon, t.pageLink = fresh.pageLink;
    return t;
  };
  const struct {
    const char* what;
    void (*spoil)(IconPanelTables&);
  } cases[] = {
      {"cellX[7]", [](IconPanelTables& t) { t.cellX[7] = 5; }},
      {"cellY[124]", [](IconPanelTables& t) { t.cellY[124] = -1; }},
      {"cellIcon[0]", [](IconPanelTables& t) { t.cellIcon[0] = 25; }},
      {"pageLink[3]", [](IconPanelTables& t) { t.pageLink[3] = 6; }},
      {"page 5", [](IconPanelTables& t) { t.page = 5, t.pageBase = 125; }},
      {"page 1 with base 0", [](IconPanelTables& t) { t.page = 1, t.pageBase = 0; }},
      {"offset 9", [](IconPanelTables& t) { t.offsetY[9] = std::numeric_limits<float>::quiet_NaN(); }},
  };
  for (const auto& c : cases) {
    IconPanelTables t = good();
    c.spoil(t);
    std::string why;
    EXPECT_FALSE(CheckIconPanelTables(t, &why)) << c.what;
    EXPECT_NE(why.find(std::string(c.what).substr(0, 6)), std::string::npos) << why;
  }
}

// The same check guards the link file: the whole file is refused and
// nothing of the viewer changes.
TEST(IconTables, ALinkFileWithABadPlaneIsRefused) {
  std::vector<uint8_t> body(kIconTablesBytes, 0);
  const int32_t bad = 40;  // cellIcon[0], the fourth plane
  std::memcpy(body.data() + 8 + 3 * 4 * kIconPlaneSize, &bad, 4);
  std::vector<uint8_t> file(kLinkFileHeadBytes, 0);
  const uint32_t length = static_cast<uint32_t>(body.size());
  std::memcpy(file.data(), &length, 4);
  file.insert(file.end(), body.begin(), body.end());
  LinkImage out;
  std::string why;
  EXPECT_FALSE(ParseLinkImage(file.data(), file.size(), false, &out, &why));
  EXPECT_NE(why.find("cellIcon[0] is 40"), std::string::npos) << why;
  std::memset(file.data() + kLinkFileHeadBytes + 8 + 3 * 4 * kIconPlaneSize, 0, 4);
  EXPECT_TRUE(ParseLinkImage(file.data(), file.size(), false, &out, &why)) << why;
}

}  // namespace
