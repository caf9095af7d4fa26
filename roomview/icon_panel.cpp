// The icon panel's tables and its board: hover, drag and swap, settling,
// page turns and the release that starts a program or closes the board.
#include "roomview/icon_panel.h"

#include <algorithm>
#include <cmath>

#include "frame/input_state.h"
#include "frame/panel_geometry.h"
#include "frame/shell.h"
#include "world/scene_world.h"

// Turns mouse points into hovering, dragging, swapping, page turns and closing on a board of 5 x 5
// cells. MouseOnBoard converts the mouse to board units, Open displaces the current page's icons,
// Track moves the dragged icon and eases the others each frame, and Release ends a press. The cell
// a table gives an icon is where it is heading; its offset is where it stands now. cellX and cellY
// must stay the inverse of cellIcon, and the current page's entries start at pageBase.
IconPanel gIconPanel;

namespace {

// The board's extent for the closing test, from the scroll point.
constexpr float kBoardAcross = 2.75f;
constexpr float kBoardBelow = 0.5f;
constexpr float kBoardAbove = 2.2f;
// A press moves this far on the board before it counts as a drag.
constexpr float kDragSlack = 0.02f;
// How fast icons settle into their cells, board units per millisecond.
constexpr float kSettleRate = 0.0009f;
// Where an opening board starts its icons, by the clock modulo 5.
constexpr float kBoardMiddle = 1.1f;

// Rounds toward zero, so -0.3 becomes 0 just as 0.3 does; Track therefore tests the sign of the
// point as well as the cell number.
int Trunc(float v) { return static_cast<int>(v); }

plat::D3DMATERIAL BoardMaterial(plat::D3DCOLORVALUE diffuse, plat::D3DCOLORVALUE specular,
                                float power) {
  plat::D3DMATERIAL m{};
  m.diffuse = diffuse;
  m.ambient = {0.99f, 0.99f, 0.99f, 0.0f};
  m.specular = specular;
  m.emissive = {0.0f, 0.0f, 0.0f, 1.0f};
  m.power = power;
  m.rampSize = 16;
  return m;
}

}  // namespace

IconPanel::IconPanel() {
  boundsMin = {-0.5f, -1.375f, -0.5f};
  boundsMax = {0.5f, 1.375f, 0.5f};
  BuildBoxVertices(0.5f, 0.5f, 0.5f, 0.99f, 0.99f, frameVertices, frameIndices);
  // Two faces back to back at z = 0. The second has u mirrored and its triangles wound the other
  // way, so the picture reads the right way round from either side of a spinning card.
  const plat::D3DVERTEX card[8] = {
      {0.2f, 0.2f, 0, 0, 0, -1, 0.99f, 0.01f},  {0.2f, -0.2f, 0, 0, 0, -1, 0.99f, 0.99f},
      {-0.2f, -0.2f, 0, 0, 0, -1, 0.0f, 0.99f}, {-0.2f, 0.2f, 0, 0, 0, -1, 0.0f, 0.01f},
      {0.2f, 0.2f, 0, 0, 0, 1, 0.0f, 0.01f},    {0.2f, -0.2f, 0, 0, 0, 1, 0.0f, 0.99f},
      {-0.2f, -0.2f, 0, 0, 0, 1, 0.99f, 0.99f}, {-0.2f, 0.2f, 0, 0, 0, 1, 0.99f, 0.01f},
  };
  std::copy(card, card + 8, cardVertices);
  const uint16_t cardOrder[12] = {0, 1, 2, 2, 3, 0, 4, 7, 6, 6, 5, 4};
  std::copy(cardOrder, cardOrder + 12, cardIndices);
  boardMaterials[0] = BoardMaterial({0.905f, 0.906f, 0.995f, 0.3f}, {0.5f, 0.092f, 0.9f, 0}, 20);
  boardMaterials[1] = BoardMaterial({0.04995f, 0.0599f, 0.995f, 0.9f}, {0.5f, 0.92f, 1, 0}, 2);
  boardMaterials[2] = BoardMaterial({0.905f, 0.5599f, 0.595f, 0.9f}, {0.5f, 0.92f, 1, 0}, 2);
  boardMaterials[3] = BoardMaterial({0.905f, 0.0599f, 0.095f, 0.5f}, {0.5f, 0.92f, 1, 0}, 2);
  boardMaterials[4] = BoardMaterial({0.905f, 0.906f, 0.995f, 0.5f}, {0.5f, 0.92f, 1, 0}, 2);
  ResetTables();
}

IconPanel::~IconPanel() = default;

void IconPanel::ResetTables() {
  for (int p = 0; p < kIconPages; ++p)
    for (int j = 0; j < kIconCellsPerSide; ++j)
      for (int k = 0; k < kIconCellsPerSide; ++k) {
        const int i = p * kIconCellsPerPage + 5 * j + k;
        cellX[i] = j, cellY[i] = k;
        cellIcon[i] = 5 * j + k;
        offsetX[i] = kIconCellPitch * static_cast<float>(k);
        offsetY[i] = kIconCellPitch * static_cast<float>(j);
        offsetZ[i] = 0;
        // Links count from 1 so that 0 can mean no link. Icon 21 has j = 4 and k = 1 and gets 2,
        // which Release turns into page 1.
        pageLink[i] = j == 4 ? k + 1 : 0;
        programIndex[i] = 0;
      }
  page = pageBase = 0;
}

void IconPanel::LoadTables(const IconPanelTables& t) {
  pageBase = t.pageBase, page = t.page;
  cellX = t.cellX, cellY = t.cellY, pageLink = t.pageLink, cellIcon = t.cellIcon;
  offsetX = t.offsetX, offsetY = t.offsetY, programIndex = t.programIndex;
  offsetZ.fill(0);
  hoveredIcon = -1;
}

bool CheckIconPanelTables(const IconPanelTables& t, std::string* error) {
  if (t.page < 0 || t.page >= kIconPages || t.pageBase != t.page * kIconCellsPerPage) {
    *error = "icon panel page " + std::to_string(t.page) + " with base " + std::to_string(t.pageBase) +
             " (pages are 0 to 4, each 25 icons on)";
    return false;
  }
  auto bad = [error](const char* plane, int i, auto value, const char* range) {
    *error = std::string("icon panel ") + plane + "[" + std::to_string(i) + "] is " +
             std::to_string(value) + ", outside " + range;
    return false;
  };
  for (int i = 0; i < kIconPlaneSize; ++i) {
    if (t.cellX[i] < 0 || t.cellX[i] >= kIconCellsPerSide) return bad("cellX", i, t.cellX[i], "0 to 4");
    if (t.cellY[i] < 0 || t.cellY[i] >= kIconCellsPerSide) return bad("cellY", i, t.cellY[i], "0 to 4");
    if (t.cellIcon[i] < 0 || t.cellIcon[i] >= kIconCellsPerPage)
      return bad("cellIcon", i, t.cellIcon[i], "0 to 24");
    if (t.pageLink[i] < 0 || t.pageLink[i] > kIconPages) return bad("pageLink", i, t.pageLink[i], "0 to 5");
    if (!std::isfinite(t.offsetX[i]) || !std::isfinite(t.offsetY[i])) {
      *error = "icon panel offset " + std::to_string(i) + " is not a number";
      return false;
    }
  }
  return true;
}

// A linked icon uses the first page's slot whatever page is shown. With pageBase 50, linked icon
// 21 uses slot 21 and unlinked icon 3 uses slot 53. The caller must pass an icon from 0 to 24.
int32_t& IconPanel::ProgramSlot(int icon) {
  return pageLink[pageBase + icon] != 0 ? programIndex[icon] : programIndex[pageBase + icon];
}

int IconPanel::ProgramOf(int icon) const {
  if (icon < 0 || icon >= kIconCellsPerPage) return 0;
  const int n = const_cast<IconPanel*>(this)->ProgramSlot(icon);
  return n > 0 && n <= gRoomViewer.programCount ? n : 0;
}

void IconPanel::MouseOnBoard(float distance, float* bx, float* by) {
  const float w = static_cast<float>(std::max(gBackBufferWidth, 1));
  const float h = static_cast<float>(gBackBufferHeight);
  const float u = std::tan(gFieldOfView / 2.0f) * 2.0f * distance;
  *bx = u * (static_cast<float>(gInput.mouseX) - w / 2.0f) / w;
  *by = u * (h / 2.0f - static_cast<float>(gInput.mouseY)) / w;
}

void IconPanel::Open(uint32_t nowMs) {
  boardOpen = 1;
  // Just the offsets are displaced, never the cells, so Track brings the icons home by itself. A
  // clock of 12347 leaves 2, which lines all 25 icons up at x = 1.1.
  const uint32_t flyIn = nowMs % 5;
  for (int i = pageBase; i < pageBase + kIconCellsPerPage; ++i) {
    switch (flyIn) {
      case 0: offsetX[i] = offsetY[i] = kBoardMiddle; break;
      case 1: offsetY[i] = kBoardMiddle; break;
      case 2: offsetX[i] = kBoardMiddle; break;
      case 3: offsetY[i] = 0; break;
      default: offsetX[i] = 0; break;
    }
  }
}

// Both old places are read before either table is written. If icon 7 in cell (1, 2) moves to cell
// (3, 0) held by icon 15, then 15 goes to (1, 2) and both lookups still agree. cx and cy must be 0
// to 4.
void IconPanel::Swap(int icon, int cx, int cy) {
  const int other = cellIcon[pageBase + 5 * cx + cy];
  const int ox = cellX[pageBase + icon], oy = cellY[pageBase + icon];
  cellX[pageBase + other] = ox, cellY[pageBase + other] = oy;
  cellIcon[pageBase + 5 * ox + oy] = other;
  cellX[pageBase + icon] = cx, cellY[pageBase + icon] = cy;
  cellIcon[pageBase + 5 * cx + cy] = icon;
}

// hoveredIcon is updated only while the button is up, so a press keeps hold of the icon last
// hovered, and a press that began beside the board drags nothing.
void IconPanel::Track(float bx, float by, bool leftHeld, uint32_t deltaMs) {
  if (!leftHeld) {
    const float px = bx - scrollX, py = by - scrollY + lift;
    const int cx = Trunc(px / cellPitch), cy = Trunc(py / cellPitch);
    if (px > 0 && py > 0 && cx < kIconCellsPerSide && cy < kIconCellsPerSide) {
      hoveredIcon = cellIcon[pageBase + 5 * cx + cy];
      gCursorKind = 2;
    } else {
      hoveredIcon = -1;
      gCursorKind = 1;
    }
  }
  const int dragged = leftHeld ? hoveredIcon : -1;
  if (dragged >= 0) {
    const int i = pageBase + dragged;
    // The first held frame takes the mouse as its starting point; without this the icon would jump
    // by the distance from the previous drag's end.
    if (dragStartPending) {
      dragStartPending = 0;
      anchorX = previousX = bx;
      anchorY = previousY = by;
    }
    // Measured from the press, not the last frame, and never cleared before Release, so a slow
    // drag or one that returns to its start is still no click.
    if (std::fabs(bx - anchorX) > kDragSlack || std::fabs(by - anchorY) > kDragSlack) dragMoved = 1;
    float newX = offsetX[i] + bx - previousX, newY = offsetY[i] + by - previousY;
    previousX = bx, previousY = by;
    // Past the board's edge the board itself moves.
    if (newX > dragLimit) {
      // The excess goes into the scroll, so the icon stays under the pointer: at 2.5 the offset is
      // held to 2.2 and the board shifts by 0.3.
      scrollX += newX - dragLimit;
      newX = dragLimit;
    } else if (newX <= 0) {
      scrollX += newX;
      newX = 0;
    }
    if (newY > dragLimit) {
      scrollY += newY - dragLimit;
      newY = dragLimit;
    } else if (newY <= 0) {
      scrollY += newY;
      newY = 0;
    }
    offsetX[i] = newX, offsetY[i] = newY, offsetZ[i] = 0.2f;
    // Half a cell is added to find the nearest cell. The limits above keep the result on the
    // board: 2.2 gives 4.5, hence 4, and 0 gives 0.5, hence 0.
    const int cx = Trunc((newX + cellPitch / 2) / cellPitch), cy = Trunc((newY + cellPitch / 2) / cellPitch);
    if (cx != cellX[i] || cy != cellY[i]) Swap(dragged, cx, cy);
  }
  const float step = static_cast<float>(deltaMs) * kSettleRate;
  for (int icon = 0; icon < kIconCellsPerPage; ++icon) {
    if (icon == dragged) continue;
    const int i = pageBase + icon;
    // Goes half the remaining way but at most one step, so it cannot overshoot. A 16 ms frame
    // allows 0.0144 units; the halving takes over within 0.0288 of the cell.
    offsetX[i] += std::clamp((static_cast<float>(cellX[i]) * cellPitch - offsetX[i]) / 2, -step, step);
    offsetY[i] += std::clamp((static_cast<float>(cellY[i]) * cellPitch - offsetY[i]) / 2, -step, step);
    offsetZ[i] += std::clamp(-offsetZ[i] / 2, -step, step);
  }
}

void IconPanel::TurnToPage(int p) {
  if (p < 0 || p >= kIconPages || p == page) return;
  const int newBase = p * kIconCellsPerPage;
  for (int icon = 0; icon < kIconCellsPerPage; ++icon) {
    // Copied while pageBase still names the old page, so the new icons start where the old ones
    // stood and slide to their own cells.
    offsetX[newBase + icon] = offsetX[pageBase + icon];
    offsetY[newBase + icon] = offsetY[pageBase + icon];
    offsetZ[newBase + icon] = offsetZ[pageBase + icon];
  }
  page = p, pageBase = newBase;
  // The page icons show the first page's programs on every page.
  for (int icon = 0; icon < kFirstPageIcon; ++icon)
    if (iconTextures[icon]) MakeIconTexture(icon, programIndex[pageBase + icon]);
}

int IconPanel::Release(float bx, float by) {
  int program = 0;
  if (hoveredIcon >= 0) {
    const int i = pageBase + hoveredIcon;
    // Lays the dropped icon flat before a page turn can copy its height to the next page.
    offsetZ[i] = 0;
    if (!dragMoved) {
      if (pageLink[i] != 0)
        TurnToPage(pageLink[i] - 1);
      else
        program = ProgramOf(hoveredIcon);
    }
  }
  if (bx < scrollX || bx > scrollX + kBoardAcross || by < scrollY - kBoardBelow ||
      by > scrollY + kBoardAbove)
    Close();
  dragStartPending = 1;
  dragMoved = 0;
  return program;
}

// Clearing boardOpen makes the next DrawPanel call Open and rebuild the textures. Icons 20 to 24
// keep theirs because the room-object form draws with them.
void IconPanel::Close() {
  gRoomViewer.panelState = 0;
  boardOpen = 0;
  for (int icon = 0; icon < kFirstPageIcon; ++icon) iconTextures[icon].reset();
}
