// The button panel: its items and their vertices, the items' flight to the
// grid, the fade, drawing, and the saved image.
#include "player/button_panel.h"

#include <cmath>
#include <cstring>

#include "frame/texture_registry.h"
#include "platform/gfx/surface.h"

namespace {

constexpr uint32_t kButtonFace = 0xFF00AAFFu;
constexpr uint32_t kWideFace = 0xFF00FFFFu;
constexpr uint32_t kMarkerFace = 0xFFFF0000u;
constexpr uint32_t kButtonSpecular = 0x10402000u;
constexpr uint32_t kWideSpecular = 0x50907050u;
constexpr uint32_t kBackEdge = 0x00A0A0A0u;  // transparent
constexpr float kSnap = 0.0001f;
// Left edge of the marker strip on the last cell and its width.
constexpr float kMarkerLeft = 1.0f, kMarkerWidth = 0.05f;

// first applies, then second (row vectors).
Matrix4 Then(const Matrix4& first, const Matrix4& second) { return ConcatMatrices(second, first); }

bool Ease(float& value, float target, float c) {
  value += (target - value) * c;
  if (std::fabs(target - value) < kSnap) {
    value = target;
    return true;
  }
  return false;
}

std::tm SystemLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

}  // namespace

std::tm (*PlayerButtonPanel::localTime)() = SystemLocalTime;

bool PlayerButton::Update(float step) {
  const float c = 3.0f * step;
  // Both axes are eased before either result is tested; joined in one condition, y would stand
  // still until x had arrived.
  const bool atX = Ease(x, targetX, c);
  const bool atY = Ease(y, targetY, c);
  // The press springs back by 30 percent a call whatever the step: 1.0, 0.7, 0.49.
  pressDepth -= 0.3f * pressDepth;
  const bool released = std::fabs(pressDepth) < kSnap;
  if (released) pressDepth = 0;
  if (atX && atY && released) animating = 0;
  return animating != 0;
}

void PlayerButton::UpdateCell() {
  // Adds half a cell before truncating, which picks the nearest column: x = 1.2 gives 2.5, so 2.
  // Rows run downwards with y at or below zero, hence the half is subtracted: y = -0.7 gives -2.5,
  // so -2.
  column = static_cast<int32_t>((0.3f + x) / 0.6f);
  row = static_cast<int32_t>((y - 0.175f) / 0.35f);
}

PlayerButtonPanel::PlayerButtonPanel(int32_t commands, float fieldOfView, int32_t width,
                                     int32_t height, PlayerController* playerController,
                                     plat::Device3D* device)
    : controller(playerController) {
  // The layout's starting image: items at the origin flying to their cells.
  const ButtonPanelImage start = InitialButtonPanelImage(fieldOfView, width, height);
  // Held so that commands and wide cells together fit into the kSlotCount buttons; a negative
  // count becomes none.
  commandCount = commands < 0 ? 0 : commands > kSlotCount - kWideCount ? kSlotCount - kWideCount
                                                                       : commands;
  wideCount = kWideCount;
  itemCount = commandCount + wideCount;
  halfViewWidth = start.halfViewWidth;
  halfViewHeight = start.halfViewHeight;
  tanHalfFovX = start.tanHalfFovX;
  tanHalfFovY = start.tanHalfFovY;
  unitsPerPixel = start.unitsPerPixel;
  panelX = start.panelX;
  panelY = start.panelY;
  std::memcpy(boxIndices, start.boxIndices, sizeof boxIndices);
  // Items 0 to 5 of the layout are the command buttons, 6 to 11 the wide
  // cells; fewer commands leave the wide cells where the layout puts them.
  constexpr int kLayoutCommands = 6;
  for (int i = 0; i < itemCount; ++i) {
    const ButtonSlotWords& s = start.slots[i < commandCount ? i : kLayoutCommands + i - commandCount];
    PlayerButton& b = buttons[i];
    b.targetX = s.targetX;
    b.targetY = s.targetY;
    b.width = s.width;
    b.height = s.height;
  }

  for (int i = itemCount; i < kSlotCount; ++i) buttons[i].animating = 0;  // slots never used

  font = std::make_unique<BitmapFont>("Arial", 20, 700, 0, 0);
  vertexBlock = std::make_unique<PanelVertex[]>(static_cast<size_t>(itemCount) *
                                                PlayerButton::kVertexCount);
  // Needs vertexBlock and the counts, and sets the vertices pointers through which SetAlpha then
  // writes.
  BuildVertices();
  SetAlpha(0.0f);  // hidden until the fade brings it in: no opaque first frame

  atlas = AcquireTexture("button.jpg", 0, kTextureWhiteAlpha | kTextureAlpha);
  AcquireTexture("a4r4g4b4.bmp", 0, kTextureFourBitAlpha | kTextureAlpha);
  if (device && plat::Succeeded(LoadTexture("a4r4g4b4.bmp", device)) &&
      plat::Succeeded(CreateBlankTexture(&textSurface, kTextSize, kTextSize, -1)) && textSurface &&
      textSurface->Layout() != plat::PixelLayout::kArgb4444)
    textSurface.reset();  // the texts are written as 4444 texels
}

PlayerButtonPanel::~PlayerButtonPanel() = default;

// Lays out 20 vertices an item: 0 to 3 the front, 4 to 11 the ends of its four edges, 12 to 15 the
// back corners at boxDepth, and 16 to 19 the face. DrawItem and SetAlpha rely on these positions.
// The alphas written here last only until the next SetAlpha, except in the back corners.
void PlayerButtonPanel::BuildVertices() {
  for (int i = 0; i < itemCount; ++i) {
    PlayerButton& b = buttons[i];
    PanelVertex* v = vertexBlock.get() + static_cast<size_t>(i) * PlayerButton::kVertexCount;
    b.vertices = v;
    const bool command = i < commandCount;
    const float w = command ? faceWidth : 2.0f * gap + 3.0f * faceWidth;
    const float h = -faceHeight;
    const uint32_t specular = command ? kButtonSpecular : kWideSpecular;
    const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k)
      v[k] = {corners[k][0], corners[k][1], 0, normalColour, specular, uv[k][0], uv[k][1]};
    const struct {
      int a, b;
      uint32_t rgb;
    } edges[4] = {{0, 1, 0xB0B0B0}, {1, 2, 0xA0A0A0}, {2, 3, 0x909090}, {3, 0, 0xA0A0A0}};
    for (int e = 0; e < 4; ++e) {
      const uint32_t colour = 0xA8000000u | edges[e].rgb;
      v[4 + 2 * e] = {corners[edges[e].a][0], corners[edges[e].a][1], 0, colour, specular, 0, 0};
      v[5 + 2 * e] = {corners[edges[e].b][0], corners[edges[e].b][1], 0, colour, specular, 0, 0};
    }
    for (int k = 0; k < 4; ++k)
      v[12 + k] = {corners[k][0], corners[k][1], boxDepth, kBackEdge, specular, 0, 0};
    // The face: a cell of the 4 x 4 atlas for a button, the text lines for a
    // wide cell (mapped when they are drawn), a red strip for the marker.
    const float u0 = static_cast<float>(i % 4) * 0.25f, v0 = static_cast<float>(i / 4) * 0.25f;
    for (int k = 0; k < 4; ++k) {
      PanelVertex& f = v[16 + k];
      f = v[k];
      f.diffuse = command ? kButtonFace : kWideFace;
      if (command) {
        // Item 5 is in column 1, row 1 of the atlas, so u0 = v0 = 0.25 and its corner 2 maps to
        // (0.5, 0.5).
        f.u = u0 + 0.25f * uv[k][0];
        f.v = v0 + 0.25f * uv[k][1];
      }
    }
    if (i == itemCount - 1 && !command) {
      for (int k = 0; k < 4; ++k) v[16 + k].diffuse = kMarkerFace;
      v[16].x = v[19].x = kMarkerLeft;
      v[17].x = v[18].x = kMarkerLeft + kMarkerWidth;
    }
  }
}

// Replaces the alpha along with the colour; the next SetAlpha puts the alpha back in step and
// keeps the colour. An index outside the items, such as -1, does nothing.
void PlayerButtonPanel::SetFront(int index, uint32_t colour) {
  if (index < 0 || index >= itemCount) return;
  for (int k = 0; k < 4; ++k) buttons[index].vertices[k].diffuse = colour;
}

void PlayerButtonPanel::UpdateButtons() {
  for (int i = 0; i < itemCount; ++i) {
    PlayerButton& b = buttons[i];
    if (!b.animating) continue;
    b.Update(kAnimationStep);
    b.UpdateCell();
  }
}

// Answers the alpha to set, or -1 to leave it as it is. State 0 is hidden, 1 fading in, 2 shown
// and 3 fading out; while idleSeconds is above 0.001 they follow one another round, each for about
// three seconds. At or below that the panel is brought in, or kept in, instead. A change of state
// answers -1, so the last alpha stands for that call.
float PlayerButtonPanel::UpdateFade(float seconds) {
  float alpha = -1.0f;
  constexpr float kStage = 3.0f;
  if (idleSeconds > 0.001f || fadeState == 1) {
    switch (fadeState) {
      case 0:
        if (fadeSeconds > kStage) {
          fadeState = 1;
          fadeSeconds = 0;
        }
        break;
      case 1:
        if (fadeSeconds > kStage) {
          fadeState = 2;
          fadeSeconds = 0;
        } else {
          alpha = fadeSeconds * maxAlpha / kStage;
        }
        break;
      case 2:
        if (fadeSeconds > kStage) {
          fadeState = 3;
          fadeSeconds = 0;
        } else {
          alpha = maxAlpha;
        }
        break;
      default:
        if (fadeSeconds > kStage) {
          fadeState = 0;
          fadeSeconds = 0;
        } else {
          alpha = (kStage - fadeSeconds) * maxAlpha / kStage;
        }
        break;
    }
  } else if (fadeState == 0) {
    fadeState = 1;
    fadeSeconds = 0;
  } else if (fadeState == 2) {
    fadeSeconds = 0;
  } else if (fadeState == 3) {
    // Fading out turns round at the alpha it has reached.
    fadeState = 1;
    // One second into fading out the alpha is two thirds of maxAlpha, and 3 - 1 = 2 seconds into
    // fading in is the same two thirds.
    fadeSeconds = kStage - fadeSeconds;
  }
  idleSeconds += seconds;
  fadeSeconds += seconds;
  return alpha;
}

void PlayerButtonPanel::SetAlpha(float alpha) {
  // Expects 0 to 1: 0.5 gives 127. Only the low eight bits are kept, so a larger value would wrap
  // round, not saturate.
  const uint32_t a = static_cast<uint32_t>(static_cast<int32_t>(alpha * 255.0f)) & 0xFF;
  for (int i = 0; i < itemCount; ++i) {
    PanelVertex* v = buttons[i].vertices;
    // Vertices 12 to 15 are left out: the back corners stay transparent, so the sides fade away
    // with depth.
    for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 17, 18, 19})
      v[k].diffuse = (v[k].diffuse & 0x00FFFFFFu) | a << 24;
  }
}

void PlayerButtonPanel::DrawItem(plat::Device3D& d, const Matrix4& inverseView,
                                 const PlayerButton& item, bool face) {
  // Multiplying by the inverse view cancels the camera, so the panel keeps its place on the screen
  // wherever the camera turns. A pressed item is drawn pressDepth further away.
  const Matrix4 world =
      Then(MakeTranslation(panelX + item.x, panelY + item.y, distance + item.pressDepth), inverseView);
  d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD, world);
  // Both draws share the index list: its first six entries must stay within 0 to 3, since the face
  // passes only four vertices.
  if (face)
    d.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, kPanelVertexFormat, item.vertices + 16, 4,
                           boxIndices, 6);
  else
    d.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, kPanelVertexFormat, item.vertices, 16,
                           boxIndices, 30);
}

void PlayerButtonPanel::Render(plat::Device3D* device, float seconds) {
  // Flight and fade go on without a device and while the panel is hidden, so the early return
  // comes after them.
  UpdateButtons();
  const float alpha = UpdateFade(seconds);
  if (alpha >= 0.0f) SetAlpha(alpha);
  if (fadeState == 0 || !device) return;
  plat::Device3D& d = *device;
  Matrix4 view;
  d.GetTransform(plat::D3DTRANSFORMSTATE_VIEW, &view);
  const Matrix4 inverseView = InvertMatrix(view);

  d.SetTextureStageState(0, plat::D3DTSS_ALPHAOP, plat::D3DTOP_MODULATE);
  d.SetRenderState(plat::D3DRENDERSTATE_SPECULARENABLE, 0);
  d.SetTexture(0, nullptr);
  for (int i = 0; i < commandCount; ++i) DrawItem(d, inverseView, buttons[i], false);
  d.SetTexture(0, atlas ? *atlas : nullptr);
  for (int i = 0; i < commandCount; ++i) DrawItem(d, inverseView, buttons[i], true);

  DrawTexts();

  d.SetTexture(0, nullptr);
  for (int i = commandCount; i < itemCount; ++i) DrawItem(d, inverseView, buttons[i], false);
  d.SetTexture(0, textSurface.get());
  d.SetTextureStageState(0, plat::D3DTSS_ALPHAOP, plat::D3DTOP_MODULATE);
  // The last item is left out, as its face is the plain marker strip, drawn below without a
  // texture.
  for (int i = commandCount; i < itemCount - 1; ++i) DrawItem(d, inverseView, buttons[i], true);
  d.SetTexture(0, nullptr);
  if (itemCount > commandCount) DrawItem(d, inverseView, buttons[itemCount - 1], true);
  d.SetRenderState(plat::D3DRENDERSTATE_SPECULARENABLE, 1);
}

// The distance at which the view is just as wide as the items side by side: a span of 7.2 with
// tanHalfFovX 0.6 gives 3.6 / 0.6 = 6. Restore takes zero as no limit.
float PlayerButtonPanel::NearestDistance() const {
  return tanHalfFovX > 0 ? static_cast<float>(itemCount) * cellWidth / 2.0f / tanHalfFovX : 0.0f;
}

void PlayerButtonPanel::ClampPanel() {
  // Half the view's width and height at this distance. With g = 3 and spanX = 7.2 the upper bound
  // is -4.2, and the lower bound, applied last, gives -3.
  const float g = distance * tanHalfFovX, h = distance * tanHalfFovY;
  const float spanX = static_cast<float>(itemCount) * cellWidth;
  const float spanY = static_cast<float>(itemCount) * cellHeight;
  // Upper bound first, so that a view narrower than the panel keeps it at
  // its left and bottom edges.
  panelX = std::fmax(-g, std::fmin(panelX, g - spanX));
  panelY = std::fmax(-h, std::fmin(panelY, h - spanY));
}

ButtonPanelImage PlayerButtonPanel::Image() const {
  ButtonPanelImage p;
  for (int i = 0; i < kSlotCount; ++i) {
    const PlayerButton& b = buttons[i];
    // Filled by position, so this order has to match the fields of ButtonSlotWords.
    p.slots[i] = {b.x,     b.y,         b.pressDepth, b.targetX, b.targetY, b.reserved,
                  b.width, b.height, b.animating, b.column,  b.row};
  }
  p.itemCount = itemCount;
  p.commandCount = commandCount;
  p.wideCount = wideCount;
  p.halfViewWidth = halfViewWidth;
  p.halfViewHeight = halfViewHeight;
  p.fadeState = fadeState;
  p.unitsPerPixel = unitsPerPixel;
  p.idleSeconds = idleSeconds;
  p.fadeSeconds = fadeSeconds;
  p.tanHalfFovX = tanHalfFovX;
  p.tanHalfFovY = tanHalfFovY;
  p.panelX = panelX;
  p.panelY = panelY;
  p.distance = distance;
  p.faceWidth = faceWidth;
  p.faceHeight = faceHeight;
  p.boxDepth = boxDepth;
  p.gap = gap;
  p.cellWidth = cellWidth;
  p.cellHeight = cellHeight;
  p.maxAlpha = maxAlpha;
  p.pressedIndex = pressedIndex;
  p.hoverIndex = hoverIndex;
  p.dragging = dragging;
  p.highlightColour = highlightColour;
  p.normalColour = normalColour;
  std::memcpy(p.boxIndices, boxIndices, sizeof boxIndices);
  p.textWidth = p.textHeight = kTextSize;
  return p;
}

// Takes over only the panel's place, its distance and the slots; counts, fade and colours keep
// their present values, and the vertices stay valid as they depend on none of what is changed.
void PlayerButtonPanel::Restore(const ButtonPanelWords& w) {
  panelX = w.panelX;
  panelY = w.panelY;
  // A file from another screen may hold a distance this view cannot show.
  const float nearest = NearestDistance();
  // With nearest at 6 the range is 6 to 48, so 100 becomes 48. A NaN becomes 48 too, because fmin
  // and fmax pass over it. ClampPanel reads distance, so it has to follow.
  distance = nearest > 0 ? std::fmax(nearest, std::fmin(w.distance, 8.0f * nearest)) : w.distance;
  ClampPanel();
  for (int i = 0; i < kSlotCount; ++i) {
    PlayerButton& b = buttons[i];
    const ButtonSlotWords& s = w.slots[i];
    b.x = s.x;
    b.y = s.y;
    b.pressDepth = s.pressDepth;
    b.targetX = s.targetX;
    b.targetY = s.targetY;
    b.reserved = s.reserved;
    b.width = s.width;
    b.height = s.height;
    b.animating = s.animating;
    b.column = s.column;
    b.row = s.row;
  }
}
