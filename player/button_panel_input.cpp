// The panel's mouse: lighting the item under it, pressing, clicking,
// dragging items on the grid (swapping with the item on the drop cell),
// scrolling the panel past its edges and zooming it with a right drag.
#include <cmath>

#include "frame/input_state.h"
#include "player/button_panel.h"

namespace {

// Truncation toward zero that stays defined for any float.
int32_t Cell(float v) {
  // The negated test also catches NaN, which gives -1 like huge negative values; huge positive
  // ones give INT32_MAX.
  if (!(v > -2.0e9f && v < 2.0e9f)) return v > 0 ? INT32_MAX : -1;
  return static_cast<int32_t>(v);
}

}  // namespace

int PlayerButtonPanel::ItemAt(int32_t column, int32_t row) const {
  for (int i = 0; i < itemCount; ++i) {
    const PlayerButton& b = buttons[i];
    if (b.row != row) continue;
    // A wide cell covers three grid columns.
    const int32_t span = i < commandCount ? 1 : 3;
    // Where items overlap, the lowest index wins.
    if (column >= b.column && column < b.column + span) return i;
  }
  return -1;
}

int32_t PlayerButtonPanel::MouseDown(int item) {
  pressedIndex = item;
  if (item >= 0 && item < itemCount) {
    buttons[item].pressDepth += 0.1f;
    buttons[item].animating = 0;
  }
  return kPanelHandled;
}

int32_t PlayerButtonPanel::LeftUp(int item) {
  int32_t answer = kPanelHandled;
  PlayerButton& b = buttons[pressedIndex];
  if (dragging) {
    // Drop on the cell under the item's position; an item already there
    // takes the dragged one's old cell.
    const int32_t column = Cell((0.3f + b.x) / 0.6f);
    // b.y is an item's upper edge, so row 0 rests at 0.35. Taking off half a cell picks the
    // nearest row: y = 0.8 gives 0.625 / 0.35 = 1.79, row 1.
    const int32_t row = Cell((b.y - 0.175f) / 0.35f);
    if (column != b.column || row != b.row) {
      for (int i = 0; i < itemCount; ++i) {
        PlayerButton& other = buttons[i];
        if (i == pressedIndex || other.column != column || other.row != row) continue;
        // b.column and b.row must still hold the old cell here; they are overwritten only after
        // the loop.
        other.column = b.column;
        other.row = b.row;
        other.targetX = static_cast<float>(b.column) * 0.6f;
        other.targetY = static_cast<float>(b.row + 1) * 0.35f;
        other.animating = 1;
        break;
      }
    }
    b.column = column;
    b.row = row;
    b.targetX = static_cast<float>(column) * 0.6f;
    b.targetY = static_cast<float>(row + 1) * 0.35f;
  } else {
    // A press that never moved is a click on the pressed item, wherever the release lands.
    answer = pressedIndex + 1;
  }
  // Needed on both paths: a click lets the press go, a drop flies to its new target.
  b.animating = 1;
  pressedIndex = -1;
  dragging = 0;
  if (item < 0) {
    SetFront(hoverIndex, normalColour);
    hoverIndex = -1;
  }
  return answer;
}

int PlayerButtonPanel::HandleMouse(plat::WindowHandle, uint32_t message, plat::WParam wParam,
                                   plat::LParam) {
  // A move message can arrive without any movement, so moves reset the idle clock further down,
  // once dx or dy is nonzero.
  if (message != plat::WM_MOUSEMOVE) idleSeconds = 0;
  const int32_t mouseX = gInput.mouseX, mouseY = gInput.mouseY;
  const float k = distance * unitsPerPixel;
  // Mouse position in panel units from the panel's lower left corner. With k = 0.01 and panelX =
  // -3.6, a mouse 100 pixels right of centre gives 4.6, column 7.
  const float px = k * static_cast<float>(mouseX - halfViewWidth) - panelX;
  const float py = k * static_cast<float>(halfViewHeight - mouseY) - panelY;
  // Truncation would turn -0.4 into column 0, hence the separate test for negatives.
  const int32_t column = px < 0 ? -1 : Cell(px / cellWidth);
  const int32_t row = py < 0 ? -1 : Cell(py / cellHeight);

  const int item = ItemAt(column, row);
  const bool pressed = pressedIndex >= 0 && pressedIndex < itemCount;
  if (item >= 0) {
    // The light stays put while an item is held.
    if (!pressed && item != hoverIndex) {
      SetFront(hoverIndex, normalColour);
      SetFront(item, highlightColour);
      hoverIndex = item;
    }
  } else if (!pressed) {
    SetFront(hoverIndex, normalColour);
    hoverIndex = -1;
    if (message == plat::WM_MOUSEMOVE) {
      lastMouseX = mouseX;
      lastMouseY = mouseY;
    }
    return kPanelMissed;
  }

  switch (message) {
    case plat::WM_MOUSEMOVE: {
      const int32_t dx = mouseX - lastMouseX, dy = mouseY - lastMouseY;
      lastMouseX = mouseX;
      lastMouseY = mouseY;
      if (dx != 0 || dy != 0) {
        idleSeconds = 0;
        // From here on the release drops the item instead of clicking it.
        if (pressed) dragging = 1;
      }
      if (!pressed) return kPanelHandled;
      // Half the view's width and height at the panel's distance.
      const float g = distance * tanHalfFovX, h = distance * tanHalfFovY;
      const float spanX = static_cast<float>(itemCount) * cellWidth;
      const float spanY = static_cast<float>(itemCount) * cellHeight;
      if (wParam & plat::MK_RBUTTON) {
        // Down the screen brings the panel nearer, until its width fills the view.
        const float nearest = NearestDistance();
        distance = std::fmax(nearest, std::fmin(distance - k * static_cast<float>(dy), 8.0f * nearest));
        ClampPanel();
      } else if (wParam & plat::MK_LBUTTON) {
        PlayerButton& b = buttons[pressedIndex];
        const float x = b.x + k * static_cast<float>(dx);
        // The item stops at the panel's edge and the excess moves the panel, until that edge meets
        // the view's. With a span of 7.2 and width 0.5, x = 6.8 shifts the panel by 0.1.
        if (x > spanX - b.width) {
          panelX = std::fmin(panelX + x - (spanX - b.width), g - spanX);
          b.x = spanX - b.width;
        } else if (x < 0) {
          panelX = std::fmax(panelX + x, -g);
          b.x = 0;
        } else {
          b.x = x;
        }
        const float y = b.y - k * static_cast<float>(dy);
        if (y > spanY) {
          panelY = std::fmin(panelY + y - spanY, h - spanY);
          b.y = spanY;
        } else if (y < cellHeight) {
          panelY = std::fmax(panelY + y - cellHeight, -h);
          b.y = cellHeight;
        } else {
          b.y = y;
        }
      }
      return kPanelHandled;
    }
    case plat::WM_LBUTTONDOWN:
    case plat::WM_RBUTTONDOWN:
      return MouseDown(item);
    case plat::WM_LBUTTONUP:
      // LeftUp indexes with pressedIndex, so it needs a valid press.
      return pressed ? LeftUp(item) : kPanelHandled;
    case plat::WM_RBUTTONUP:
      // A right release neither clicks nor drops; the item eases back to its unchanged target.
      if (pressed) buttons[pressedIndex].animating = 1;
      pressedIndex = -1;
      dragging = 0;
      if (item < 0) {
        SetFront(hoverIndex, normalColour);
        hoverIndex = -1;
      }
      return kPanelHandled;
    default:
      return kPanelHandled;
  }
}
