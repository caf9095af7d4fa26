// The launcher's panels in front of the camera: the program-name label at
// the cursor, the add-object strip of model thumbnails and the panel of a
// program that would not start.
#include <algorithm>
#include <cmath>
#include <memory>

#include "frame/device_objects.h"
#include "frame/input_state.h"
#include "frame/panel_geometry.h"
#include "frame/shell.h"
#include "frame/texture_registry.h"
#include "roomview/panel_states.h"
#include "roomview/panel_text.h"
#include "roomview/program_launcher.h"
#include "roomview/room_object.h"
#include "roomview/static_mesh.h"
#include "world/camera.h"
#include "world/frame_clock.h"
#include "world/scene_world.h"

NotFoundPanelState gNotFoundPanel;
float gAddStripScroll = -100.0f;

namespace {

constexpr uint32_t kCanvasSize = 256;
constexpr float kLabelDistance = 4.8f;
constexpr float kStripDistance = 3.0f;
constexpr int kStripSlots = 40;
constexpr int kEdgePixels = 20;
constexpr float kNotFoundDistance = 4.0f;
// The panel's alpha is the fade time times 0.0012, so 500 ms give its full 0.6.
constexpr int kFadeFullMs = 500;
constexpr int kFadeStepMaxMs = 200;

// The width divides in the mouse conversions below, hence the floor of 1; the height is never a
// divisor.
float ClientWidth() { return static_cast<float>(std::max(gBackBufferWidth, 1)); }
float ClientHeight() { return static_cast<float>(gBackBufferHeight); }

// The label's canvas and the text it last drew.
struct LabelCanvas {
  std::unique_ptr<plat::Surface> surface;
  std::string text;
  // Rows of the canvas the text takes up; stays 0 when there is no font.
  int32_t height = 0;
};
LabelCanvas gLabel;

// The not-found panel's texture.
std::unique_ptr<plat::Surface> gNotFoundTexture;

// A colour in a surface's own format.
uint32_t Black(const plat::Surface& s) { return s.Format().aMask; }

}  // namespace

void DrawLinkLabel(plat::Device3D* device) {
  RoomViewer& v = gRoomViewer;
  // Any open panel hides the label. A link whose program index has no entry shows none either and
  // leaves the cursor as it was.
  if (!v.linkHover || v.panelState != 0) return;
  if (const ProgramEntry* e = v.Program(v.linkHover->programIndex)) {
    gCursorKind = 2;
    DrawHoverText(device, e->displayName);
  }
}

// Maps strip place k to an index into the n model slots, repeating the models along the strip. For
// a negative f the remainder lies between -(n - 1) and 0, so adding n - 1 keeps the index in
// range: with n = 5, f = -7 gives -2 + 4 = 2.
int StripModelIndex(float scroll, int k, int n) {
  if (n <= 0) return 0;
  const int f = static_cast<int>(scroll) + k;
  return f >= 0 ? f % n : f % n + n - 1;
}

// Takes the model's half extents and returns one uniform scale, the smallest the three axes ask
// for. A half extent of (0.6, 0.6, 0.1) asks for 0.5, 1 and 2 and gets 0.5. A model therefore
// grows only when every axis is below its low mark.
float ThumbnailScale(const Vector3& b) {
  // Large models shrink to the high mark, small ones grow to the low one.
  auto fit = [](float half, float high, float low) {
    if (half > high) return high / half;
    // The test for a positive half extent keeps a flat model from dividing by zero; that axis then
    // asks for 1.
    if (half < low && half > 0) return low / half;
    return 1.0f;
  };
  return std::min({fit(b.x, 0.3f, 0.2f), fit(b.y, 0.6f, 0.4f), fit(b.z, 0.3f, 0.2f)});
}

plat::HResult DrawHoverText(plat::Device3D* device, const std::string& text) {
  if (text.empty()) return 0;
  if (!gLabel.surface) {
    const plat::HResult r = CreateBlankTexture(&gLabel.surface, kCanvasSize, kCanvasSize, 0);
    if (plat::Failed(r) || !gLabel.surface) {
      gLabel.surface.reset();
      return plat::Failed(r) ? r : plat::E_FAIL;
    }
    // A new canvas is blank, so the remembered text is dropped to force a redraw.
    gLabel.text.clear();
  }
  plat::Surface& canvas = *gLabel.surface;
  const std::string shown = " " + text + " ";
  // The text is rasterised only when it changes; otherwise the canvas is reused from frame to
  // frame.
  if (shown != gLabel.text) {
    canvas.ColorFill(nullptr, Black(canvas));
    gLabel.height = 0;
    if (const plat::Font* font = PanelFont())
      gLabel.height = DrawWrappedText(canvas, *font, {0, 0, 256, 256}, shown,
                                      plat::RgbColour(255, 255, 0), true, plat::RgbColour(0, 0, 0));
    gLabel.text = shown;
  }
  plat::Device3D& d = *device;
  // The box is cut to the part of the canvas in use: 32 bytes or more take the full width, 12
  // bytes take 0.375. The same two numbers serve as texture extents, so the text is not stretched.
  const float w = shown.size() < 32 ? static_cast<float>(shown.size()) / 32.0f : 1.0f;
  const float h = static_cast<float>(gLabel.height) / 256.0f;
  plat::D3DVERTEX vertices[24];
  uint16_t indices[36];
  BuildBoxVertices(w, h, 0.01f, w, h, vertices, indices);
  // Half the view's width at the label's distance. Both mouse axes are scaled by it over the
  // client width, so a pixel is equally large in x and y.
  const float u = kLabelDistance * std::tan(gFieldOfView / 2.0f);
  const float cw = ClientWidth();
  Matrix4 facing;
  SetWorldFacingCamera(kLabelDistance, nullptr, &facing);
  // The label's lower right corner sits at the cursor.
  const float x = 2.0f * u * (static_cast<float>(gInput.mouseX) - cw / 2.0f) / cw - w;
  const float y = h - 2.0f * u * (static_cast<float>(gInput.mouseY) - ClientHeight() / 2.0f) / cw;
  d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD, ConcatMatrices(facing, MakeTranslation(x, y, 0)));
  plat::D3DMATERIAL m = PaletteMaterial(0);
  m.diffuse.a = 0.6f;
  m.emissive = {0.95f, 0.92f, 1.0f, 1.0f};
  LoadSharedMaterial(d, m);
  d.SetTexture(0, &canvas);
  {
    OverlayStates overlay(d);
    d.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, plat::D3DFVF_VERTEX, vertices, 24, indices, 36);
  }
  d.SetTexture(0, nullptr);
  return 0;
}

int DrawPanelFrame(plat::Device3D* device, const Vector3& lo, const Vector3& hi, bool hot) {
  // 1.2 times the model's box, centred on the model's origin.
  const float ex = 0.6f * (hi.x - lo.x), ey = 0.6f * (hi.y - lo.y), ez = 0.6f * (hi.z - lo.z);
  plat::D3DVERTEX v[24];
  uint16_t idx[36];
  BuildBoxVertices(2 * ex, 2 * ey, 2 * ez, 0, 0, v, idx);
  // The box is built from a corner, so it is shifted by half its size on each axis. It is drawn in
  // the world transform the caller left set, and so spins and scales with its thumbnail.
  for (plat::D3DVERTEX& p : v) p.x -= ex, p.y += ey, p.z -= ez;
  plat::Device3D& d = *device;
  LoadSharedMaterial(d, PaletteMaterial(hot ? 3 : 2));
  d.SetTexture(0, nullptr);
  d.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, plat::D3DFVF_VERTEX, v, 24, idx, 36);
  return 1;
}

int DrawAddObjectPanel(plat::Device3D* device) {
  RoomViewer& viewer = gRoomViewer;
  // The smaller of the count and the real size, so the strip's index stays inside modelSlots.
  const int n = std::min<int>(viewer.modelSlotCount, static_cast<int>(viewer.modelSlots.size()));
  if (n <= 0) return 1;
  plat::Device3D& d = *device;
  const float w = ClientWidth(), h = ClientHeight();
  const float g = std::tan(gFieldOfView / 2.0f) * kStripDistance;
  const float dx = static_cast<float>(gInput.mouseX) - w / 2.0f;
  const float mx = dx * 2.0f * g / w;
  const float my = (static_cast<float>(gInput.mouseY) - h / 2.0f) * 2.0f * g / w;
  const float frameMs = static_cast<float>(gFrameTimer.deltaMs);
  // More than 0.6 units above or below the strip's middle, the scroll speed follows the mouse's
  // distance from the screen's centre: dx = 200 over 16 ms moves it by about 0.013 of a place.
  // Level with the thumbnails only the screen edges scroll, at two places a second, so the strip
  // holds still for a click.
  if (std::fabs(my) > kStripDistance * 0.2f)
    gAddStripScroll += frameMs * 0.002f * 0.0021f * dx;
  else if (gInput.mouseX < kEdgePixels)
    gAddStripScroll -= frameMs * 0.002f;
  else if (static_cast<float>(gInput.mouseX) > w - kEdgePixels)
    gAddStripScroll += frameMs * 0.002f;

  const Camera* cam = gCamera.get();
  const float heading = cam ? cam->yaw : 0.0f, pitch = cam ? cam->pitch : 0.0f;
  const Vector3 eye = cam ? cam->eye : Vector3{};
  const Vector3 centre{eye.x - std::sin(heading) * std::cos(pitch) * kStripDistance,
                       eye.y - std::sin(pitch) * kStripDistance,
                       eye.z + std::cos(heading) * std::cos(pitch) * kStripDistance};
  // Only the heading turns the strip; it stays upright when the camera looks up or down.
  const Matrix4 base =
      ConcatMatrices(MakeTranslation(centre.x, centre.y, centre.z), MakeRotationY(heading));
  const float spin = static_cast<float>(gFrameTimer.now) * 0.001f;
  // Truncated toward zero like the cast in StripModelIndex, so the offset and the model index step
  // together. A scroll of -100.25 gives -0.25, and place 20 then sits at 0.25.
  const float fraction = gAddStripScroll - std::trunc(gAddStripScroll);
  bool anyHot = false;
  for (int k = 0; k < kStripSlots; ++k) {
    const float p = static_cast<float>(k) - 20.0f - fraction;
    // Places are 1 unit apart and the hot zone is 0.4 wide, so at most one thumbnail is hot.
    const bool hot = mx - p > -0.2f && mx - p < 0.2f && my > -0.2f && my < 0.2f;
    const int slot = viewer.modelSlots[static_cast<size_t>(StripModelIndex(gAddStripScroll, k, n))];
    StaticMesh* model = viewer.HouseModel(slot);
    if (!model) continue;
    const float s = ThumbnailScale(model->boundsMax);
    const Matrix4 world =
        ConcatMatrices(base, ConcatMatrices(MakeTranslation(p, 0, 0),
                                            ConcatMatrices(MakeRotationY(spin), MakeUniformScale(s))));
    // Set before the visibility test, which checks the model's sphere under the current world
    // transform.
    d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD, world);
    const plat::D3DVECTOR origin{0, 0, 0};
    const float radius = model->radius;
    uint32_t visibility = plat::D3DVIS_OUTSIDE_FRUSTUM;
    d.ComputeSphereVisibility(&origin, &radius, 1, 0, &visibility);
    if ((visibility & plat::D3DVIS_MASK_FRUSTUM) == plat::D3DVIS_OUTSIDE_FRUSTUM) continue;
    anyHot = anyHot || hot;
    // Loaded again for each model, because the frame of the previous one left a palette material
    // in the shared handle.
    LoadSharedMaterial(d, gSharedMaterial);
    model->Draw(device, gSharedMaterialHandle);
    // Without the depth test the frame shows over the whole model, and without depth writes it
    // cannot hide the thumbnails drawn after it.
    d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 0);
    d.SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 0);
    DrawPanelFrame(device, model->boundsMin, model->boundsMax, hot);
    d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 1);
    d.SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 1);
    if (hot && gInput.leftButtonReleased) {
      gInput.leftButtonReleased = 0;
      // The new object starts where its thumbnail stands, converted to a point relative to the
      // house origin as AddObject expects.
      const Vector3 at = TransformPoint({0, 0, 0}, world);
      const Vector3& o = viewer.origin;
      if (viewer.AddObject(at.x - o.x, at.y - o.y, at.z - o.z, slot) == 0) {
        // AddObject appends, so after a success the new object is the one at objectCount. It takes
        // the thumbnail's scale and becomes the drag target.
        RoomObject* added = viewer.Object(viewer.objectCount);
        added->flags |= kObjectDraggable | kObjectNewLink;
        added->scale = {s, s, s};
        viewer.dragTarget = added;
      }
      // The strip closes even when the object table was full and nothing was added.
      viewer.panelState = 0;
      viewer.RebuildObjectIndex();
    }
  }
  if (viewer.panelState == 1 && gInput.rightButtonReleased) {
    gInput.rightButtonReleased = 0;
    viewer.panelState = 0;
  }
  // A left click beside the thumbnails is used up here too, so it does not reach the room behind
  // the strip.
  gInput.leftButtonReleased = 0;
  gCursorKind = anyHot ? 2 : 1;
  return 1;
}

int DrawNotFoundPanel(ProgramEntry* entry, plat::Device3D* device) {
  RoomViewer& viewer = gRoomViewer;
  NotFoundPanelState& panel = gNotFoundPanel;
  // Without an entry there is nothing to name, so the panel closes at once; this is the one case
  // that returns 1.
  if (!entry) {
    viewer.panelState = 0;
    return 1;
  }
  if (!gNotFoundTexture) {
    if (plat::Failed(CreateBlankTexture(&gNotFoundTexture, kCanvasSize, kCanvasSize, 0)) ||
        !gNotFoundTexture)
      gNotFoundTexture.reset();
  }
  const float d = panel.py + kNotFoundDistance + (gInput.leftButtonDown ? 0.2f : 0.0f);

  // The mouse in panel units; the panel follows it.
  const float w = ClientWidth(), h = ClientHeight();
  const float u = std::tan(gFieldOfView / 2.0f) * d;
  const float mi = 2.0f * u * (static_cast<float>(gInput.mouseX) - w / 2.0f) / w;
  const float mj = 2.0f * u * (h / 2.0f - static_cast<float>(gInput.mouseY)) / w;
  // The card spans px to px + 2 and py - 2 to py. Once the mouse leaves that square, the card
  // closes half the gap each frame: with px = 0 and the mouse at 3 it moves to 0.5.
  if (mi < panel.px)
    panel.px += (mi - panel.px) / 2.0f;
  else if (mi > panel.px + 2.0f)
    panel.px += (mi - 2.0f - panel.px) / 2.0f;
  if (mj > panel.py)
    panel.py += (mj - panel.py) / 2.0f;
  else if (mj < panel.py - 2.0f)
    panel.py += (mj + 2.0f - panel.py) / 2.0f;

  int over = 0;
  // The 256 pixel texture covers 2 units, or 128 pixels a unit, so these zones start near pixels
  // 25 and 179, where the two button captions are drawn. Moving a caption means moving its zone.
  if (mj > panel.py - 1.8f && mj < panel.py - 1.4f) {
    if (mi > panel.px + 1.4f && mi < panel.px + 1.8f) over = 2;
    if (mi > panel.px + 0.2f && mi < panel.px + 0.6f) over = 1;
  }
  if (over) {
    if (gInput.leftButtonReleased) {
      // Both buttons do the same: the release starts the fade-out, and the panel goes away once
      // that has run.
      panel.closing = 1;
      gCursorKind = 0;
    } else {
      panel.hotButton = over;
      gCursorKind = 1;
    }
  } else {
    panel.hotButton = 0;
    gCursorKind = 0;
  }
  gInput.leftButtonReleased = 0;

  if (gNotFoundTexture) {
    plat::Surface& t = *gNotFoundTexture;
    t.ColorFill(nullptr, Black(t));
    if (const plat::Font* font = PanelFont()) {
      const uint32_t white = plat::RgbColour(255, 255, 255);
      // The title in lines of at most 28 bytes.
      const std::string title = "\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD\xB3\xCC\xD0\xF2:";  // 没有找到程序:
      int32_t y = 16;
      // An even cut of 28 bytes keeps the title's two-byte characters whole. y ends below the last
      // title line, where the command line begins.
      for (size_t at = 0; at < title.size(); at += 28, y += 16)
        DrawWrappedText(t, *font, {16, y, 256, y + 16}, title.substr(at, 28), white);
      DrawWrappedText(t, *font, {16, y, 256, 256}, "        " + entry->commandLine, white);
      const uint32_t blue = plat::RgbColour(0, 0, 255), black = plat::RgbColour(0, 0, 0);
      DrawWrappedText(t, *font, {25, 206, 256, 256}, "\xC8\xB7\xB6\xA8", white, true,
                      panel.hotButton == 1 ? blue : black);  // 确定
      DrawWrappedText(t, *font, {180, 206, 256, 256}, "\xC8\xA1\xCF\xFB", white, true,
                      panel.hotButton == 2 ? blue : black);  // 取消
    }
  }

  // The cap keeps one slow frame from jumping through much of the fade.
  const int step = std::min<int>(static_cast<int>(gFrameTimer.deltaMs), kFadeStepMaxMs);
  // Only the upper end is limited. While closing, the value must fall below 0 to end the panel,
  // for instance from 10 to -6 in a 16 ms frame.
  panel.fadeMs = std::min(panel.fadeMs + (panel.closing ? -step : step), kFadeFullMs);

  plat::Device3D& dev = *device;
  plat::D3DVERTEX vertices[24];
  uint16_t indices[36];
  BuildBoxVertices(2.0f, 2.0f, 0.8f, 1.0f, 1.0f, vertices, indices);
  Matrix4 facing;
  SetWorldFacingCamera(d, nullptr, &facing);
  dev.SetTransform(plat::D3DTRANSFORMSTATE_WORLD,
                   ConcatMatrices(facing, MakeTranslation(panel.px, panel.py, 0)));
  plat::D3DMATERIAL m = PaletteMaterial(0);
  // The fade time may be negative in the last frame, so it is raised to 0 before it becomes an
  // alpha.
  m.diffuse.a = static_cast<float>(std::max(panel.fadeMs, 0)) * 0.0012f;
  LoadSharedMaterial(dev, m);
  dev.SetTexture(0, gNotFoundTexture.get());
  {
    OverlayStates overlay(dev);
    // Lit as a card held before the eye: the white text reads white, not the
    // dim grey the room's ambient light alone would leave it.
    PanelLighting lighting(dev);
    lighting.SetAmbient(0);
    lighting.LightFromBehindTheEye({facing.m[2][0], facing.m[2][1], facing.m[2][2]});
    dev.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, plat::D3DFVF_VERTEX, vertices, 24, indices, 36);
  }
  dev.SetTexture(0, nullptr);

  // Resetting the fade makes the next panel start transparent, and the dropped texture is created
  // again on next use.
  if (panel.closing && panel.fadeMs < 0) {
    gNotFoundTexture.reset();
    viewer.panelState = 0;
    viewer.missingProgram = nullptr;
    panel.fadeMs = 0;
    panel.closing = 0;
  }
  return 0;
}
