// The flag banner: meshes, text texture, fades, mouse following and wandering.
#include "world/flag_banner.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "frame/input_state.h"
#include "frame/matrix.h"
#include "frame/panel_geometry.h"
#include "frame/render_framework.h"
#include "frame/shell.h"
#include "frame/texture_registry.h"
#include "platform/text/text.h"
#include "world/scene_world.h"

// Builds the flag's meshes, material and text texture once, then moves, fades and draws them each
// frame. Update turns mouse movement, or after ten idle seconds its own sweep, into swing, tilt
// and position, runs the text and fade timers, and draws the pole before the cloth. A zero textMs
// is the wake-up signal: mouse movement, Grab or a text change leaves it, and the next Update
// reads it to start fading in. Pole and cloth share one fade phase, while the sweep position, text
// index and texture pointer are globals outside the banner.
FlagBanner* gFlag = nullptr;
plat::Surface* gFlagTexture = nullptr;
int gFlagSweepX = 0;
int gFlagSweepSpeed = 150;
int gFlagTextIndex = 0;

namespace {

constexpr float kFadeStep = 0.000198f;   // pole: 0 to 0.99 in five seconds
constexpr float kClothStep = 0.0001f;    // cloth: 0 to 0.5
constexpr int kFadeMs = 5000;
constexpr int kSweepSpeed = 150;
constexpr int kMaxFontTries = 8;

int RealLocalMinute() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_min;
}

// The ARGB background scaled into a surface's colour masks.
uint32_t BackgroundValue(uint32_t argb, const plat::PixelFormat& f) {
  // Multiplying by the mask scales and shifts in one go, and the final mask drops bits that fall
  // below the field. 0xFF under mask 0xFF0000 gives 0xFE0000. The alpha byte is not used.
  const auto scale = [](uint32_t component, uint32_t mask) {
    return static_cast<uint32_t>(static_cast<double>(component) / 256.0 * mask) & mask;
  };
  return scale((argb >> 16) & 0xFF, f.rMask) | scale((argb >> 8) & 0xFF, f.gMask) |
         scale(argb & 0xFF, f.bMask);
}

void FrameSize(int* width, int* height) {
  plat::Rect r{};
  // A missing framework, a failed call or an empty rectangle falls back to the back buffer size,
  // which may itself be 0, so Update checks the width before dividing.
  if (gFramework && plat::Succeeded(gFramework->GetRenderRect(&r)) && r.right > 0) {
    *width = r.right;
    *height = r.bottom;
    return;
  }
  *width = gBackBufferWidth;
  *height = gBackBufferHeight;
}

}  // namespace

int (*FlagBanner::localMinute)() = RealLocalMinute;

FlagBanner::FlagBanner() {
  poleVertices = std::make_unique<plat::D3DVERTEX[]>(kFlagPoleVertexCount);
  const float pole[kFlagPoleVertexCount][6] = {
      {0, 0, 0, 0, 0, -1},           {-0.05f, -0.5f, 0, -0.9f, 0, 0.4f},
      {0, -0.5f, -0.1f, 0, 0, -1},   {0.05f, -0.5f, 0, 0.9f, 0, 0.4f},
      {-0.025f, -0.5f, 0, -0.9f, 0, 0.4f}, {0, -0.5f, -0.05f, 0, 0, -1},
      {0.025f, -0.5f, 0, 0.9f, 0, 0.4f},   {-0.025f, -3.5f, 0, -0.9f, 0, 0.4f},
      {0, -3.5f, -0.05f, 0, 0, -1},  {0.025f, -3.5f, 0, 0.9f, 0, 0.4f}};
  for (int i = 0; i < kFlagPoleVertexCount; ++i)
    poleVertices[i] = {pole[i][0], pole[i][1], pole[i][2], pole[i][3], pole[i][4], pole[i][5], 0.0f, 0.0f};
  // The first nine indices use only vertices 0 to 3 and form the closed tip, so drawing that
  // prefix alone gives the pointer. The rest are the shaft's two faces and its end cap.
  static constexpr uint16_t kPoleIndices[kFlagPoleIndexCount] = {0, 2, 1, 0, 3, 2, 1, 2, 3, 4, 5, 7,
                                                                 5, 8, 7, 5, 6, 9, 5, 9, 8, 7, 8, 9};
  poleIndices = std::make_unique<uint16_t[]>(kFlagPoleIndexCount);
  std::copy(kPoleIndices, kPoleIndices + kFlagPoleIndexCount, poleIndices.get());

  clothFront = std::make_unique<plat::D3DVERTEX[]>(kFlagClothVertexCount);
  clothBack = std::make_unique<plat::D3DVERTEX[]>(kFlagClothVertexCount);
  for (int r = 0; r < kFlagClothRows; ++r)
    for (int c = 0; c < kFlagClothColumns; ++c) {
      const int v = r * kFlagClothColumns + c;
      // Rows 0 to 5 give v from 0 to 0.5, the texture's upper half, so RenderText's part 0 lands
      // on the front and part 1 on the back.
      clothFront[v] = {0, 0, 0, 0, 0, -1, static_cast<float>(c) / 7.0f, 0.1f * static_cast<float>(r)};
      // The lower half of the texture, mirrored: the back reads right from behind.
      clothBack[v] = {0, 0, 0, 0, 0, -1, static_cast<float>(7 - c) / 7.0f, 0.1f * static_cast<float>(r) + 0.5f};
    }
  clothIndices = std::make_unique<uint16_t[]>(kFlagClothIndexCount);
  int n = 0;
  for (int r = 0; r < kFlagClothRows - 1; ++r)
    for (int c = 0; c < kFlagClothColumns - 1; ++c) {
      const int a = 8 * r + c;
      // Two triangles, then the same two wound the other way, so each cell shows from both sides:
      // 35 cells of 12 indices fill the 420. The offsets 8 and 9 rely on rows of eight columns.
      for (int k : {a, a + 1, a + 9, a, a + 9, a + 8, a, a + 9, a + 1, a, a + 8, a + 9})
        clothIndices[n++] = static_cast<uint16_t>(k);
    }

  material = std::make_unique<plat::D3DMATERIAL>();
  material->diffuse = {0.995f, 0.99f, 0.79f, 0.7f};
  material->ambient = {0.2f, 0.2f, 0.2f, 0.92f};
  material->specular = {0.5f, 0.2f, 1.0f, 1.0f};
  material->emissive = {0.5f, 0.5f, 0.5f, 0.92f};
  material->power = 40.0f;
  material->rampSize = 16;

  if (plat::Succeeded(CreateBlankTexture(&textureSurface, 256, 256, 0)) && textureSurface) {
    gFlagTexture = textureSurface.get();
    RenderText(2, kFlagTextRed, kFlagBackWhite, "Hello !", kProductLine, nullptr, nullptr);
  } else {
    textureSurface.reset();
  }
}

FlagBanner::~FlagBanner() {
  // gFlagTexture only borrows the surface, so it must be cleared before the member frees it, but
  // not if it already points elsewhere.
  if (gFlagTexture == textureSurface.get()) gFlagTexture = nullptr;
}

void FlagBanner::RenderText(int part, uint32_t textColour, uint32_t background, const char* line1,
                            const char* line2, const char* line3, const char* line4) {
  if (!textureSurface || !line1 || !line2) return;
  shownLine1 = line1;
  shownLine2 = line2;
  shownTextColour = textColour;
  shownBackground = background;
  const int S = textureSize;
  plat::Rect rows{0, part == 1 ? S / 2 : 0, S, part == 0 ? S / 2 : S};
  textureSurface->ColorFill(&rows, BackgroundValue(background, textureSurface->Format()));

  // The font that makes the wider line fill the width, a few tries at most.
  int height = 30, w = 0, h = 0;
  std::unique_ptr<plat::Font> font;
  // Scales the height by the ratio of wanted to measured width and measures again, until the wider
  // line is 206 to 250 of 256 pixels. At height 30 a width of 120 leads to 240 * 30 / 120 = 60.
  for (int tries = 0; tries < kMaxFontTries; ++tries) {
    font = plat::Font::Create("Arial", height, true);
    if (!font) return;
    const plat::TextSize a = font->Measure(line1), b = font->Measure(line2);
    w = std::max(a.cx, b.cx);
    h = std::max(a.cy, b.cy);
    if (w <= 0) break;  // nothing to measure: any font will do
    if (w >= S - 50 && w < S - 5) break;
    const int next = std::clamp((S - 16) * height / w, 1, 4 * S);
    if (next == height) break;
    height = next;
  }
  fontHeight = height;

  int y = 0, step = 0;
  if (line4) {
    y = 2;
    step = S / 8;
  } else if (line3) {
    y = 4;
    step = S / 6;
  } else {
    y = 8;
    step = S / 4;
  }
  if (part == 1) y += S / 2;
  // Doubling spreads the lines over both halves: two lines on 256 pixels start at y 16 and 144, so
  // line1 shows on the front of the cloth and line2 on the back.
  if (part == 2) {
    y *= 2;
    step *= 2;
  }
  const char* lines[4] = {line1, line2, line3, line4};
  for (int i = 0; i < 4; ++i)
    if (lines[i]) plat::DrawTextAt(*textureSurface, *font, 2, y + i * step, lines[i], textColour);
  (void)h;
}

float FlagBanner::PoleLevel() {
  if (phase == 1) {
    if (phaseMs <= kFadeMs) return static_cast<float>(phaseMs) * kFadeStep;
    phase = 2;
    return 0.99f;
  }
  if (phase == 2) return 0.99f;
  if (phase == 3) {
    if (phaseMs <= kFadeMs) return 0.99f - static_cast<float>(phaseMs) * kFadeStep;
    phase = 0;
  }
  return 0.0f;
}

// Update calls this after PoleLevel, which has then already moved an expired phase on, so both
// levels change over in the same frame.
float FlagBanner::ClothLevel() {
  if (phase == 1) {
    if (phaseMs <= kFadeMs) return static_cast<float>(phaseMs) * kClothStep;
    phase = 2;
    return 0.5f;
  }
  if (phase == 2) return 0.5f;
  if (phase == 3) {
    if (phaseMs <= kFadeMs) return 0.5f - static_cast<float>(phaseMs) * kClothStep;
    phase = 0;
  }
  return 0.0f;
}

void FlagBanner::Update(plat::Device3D* device, int ms) {
  float s = static_cast<float>(ms) * 0.001f;
  drawnPoleVertices = 0;
  drawnCloth = false;
  plat::SetCursor(gCursorKind >= 2 && gCursorKind < 10 ? gCursors[gCursorKind] : nullptr);

  if (textMs == 0) {
    if (phase == 0) {
      phase = 1;
      phaseMs = 0;
    } else if (phase == 3) {
      // 2000 ms into fading out the pole stands at 0.594; going on from 3000 ms of fading in gives
      // the same level, so nothing jumps.
      phase = 1;
      phaseMs = kFadeMs - phaseMs;  // fades in again from the level reached
    }
  }
  totalMs += ms;
  phaseMs += ms;
  textMs += ms;
  poleIdleMs += ms;

  // Kept from before the easing below, so the base matrix, the mouse scale and the pole all use
  // one distance within a frame.
  const float d = distance;
  Matrix4 base;
  SetWorldFacingCamera(d, nullptr, &base);
  if (device) {
    device->SetTextureStageState(0, plat::D3DTSS_ALPHAOP, plat::D3DTOP_MODULATE);
    // Without the depth test the banner lies over the scene. It stays off afterwards; the next
    // frame's base states turn it on again.
    device->SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 0);
  }

  // The mouse, in the banner's plane.
  const float A = 2.0f * d * std::tan(gFieldOfView / 2.0f);
  int W = 0, H = 0;
  FrameSize(&W, &H);
  int dx = gInput.mouseX - lastMouseX, dy = gInput.mouseY - lastMouseY;
  if (dx || dy) {
    sweepIdleMs = textMs = poleIdleMs = 0;
    lastMouseX = gInput.mouseX;
    lastMouseY = gInput.mouseY;
  }
  sweepIdleMs += ms;
  int x = gInput.mouseX;
  if (sweepIdleMs > 10000) {
    if (gFlagSweepX >= W) gFlagSweepSpeed = -kSweepSpeed;
    if (gFlagSweepX <= 0) gFlagSweepSpeed = kSweepSpeed;
    // Short frames still move it: the part of a pixel left over waits.
    const int travel = gFlagSweepSpeed * ms + sweepRemainder_;
    const int step = travel / 1000;
    sweepRemainder_ = travel % 1000;
    gFlagSweepX += step;
    x = gFlagSweepX;
    dx = step;
  }
  const float perPixel = W > 0 ? A / static_cast<float>(W) : 0.0f;
  const float e = static_cast<float>(H / 2 - gInput.mouseY) * perPixel;
  const float g = static_cast<float>(x - W / 2) * perPixel;

  s = std::min(s, 900.0f);
  // k * s is close to 1 for ordinary frames (0.94 at 16 ms), so a pixel of movement pushes about
  // equally at any frame rate, and a zero frame time gives no push instead of a division by zero.
  const float k = 1.0f / (s + 0.001f);
  if (dx) swing = std::clamp(swing + static_cast<float>(dx) * k * s * 0.02f, 0.0f, 3.14f);
  if (dy) tilt += static_cast<float>(dy) * k * s * 0.01f;
  // The cloth has two resting places: past a quarter turn it eases on to 3.14 and shows its back,
  // otherwise it falls back to 0.
  if (swing > 1.57f)
    swing -= s * (swing - 3.14f);
  else
    swing = (1.0f - s) * swing;
  tilt = (1.0f - s) * std::clamp(tilt, -1.57f, 1.57f);
  // While held, distance and lift keep the values Grab set; after Release they ease back to 8 and
  // 0.
  if (!grabbed) {
    distance -= s * (distance - 8.0f);
    lift = (1.0f - s) * lift;
  }

  if (textMs > 5000) {
    if (textMs > 15000) {
      textMs = 0;
      // Index 2 renders nothing, so the help text stays for a second round. The change comes when
      // the flag has normally faded out, and the zeroed textMs brings it back next frame.
      if (++gFlagTextIndex > 2) gFlagTextIndex = 0;
      if (gFlagTextIndex == 0)
        RenderText(2, kFlagTextYellow, kFlagBackCyan, localMinute() == 0 ? "Hi !" : kProductLine, kProductLine,
                   nullptr, nullptr);
      else if (gFlagTextIndex == 1)
        RenderText(2, kFlagTextYellow, kFlagBackMagenta, "F1 for help", kProductLine, nullptr, nullptr);
    }
    if (phase == 2) {
      phase = 3;
      phaseMs = 0;
    }
  }
  if (phase == 0) return;

  // The pole, under the mouse, tipped back by the mouse height and the lift.
  Matrix4 poleWorld = ConcatMatrices(MakeRotationX(e * 0.5f / d - 1.0f - lift), MakeRotationZ(g * 0.8f / d));
  poleWorld = ConcatMatrices(MakeTranslation(g, e, 0.0f), poleWorld);
  poleWorld = ConcatMatrices(base, poleWorld);
  poleLevel = PoleLevel();
  material->diffuse.a = poleLevel;
  if (device) {
    device->SetTexture(0, nullptr);
    device->SetTransform(plat::D3DTRANSFORMSTATE_WORLD, poleWorld);
    LoadSharedMaterial(*device, *material);
  }
  if (showFlag) {
    drawnPoleVertices = kFlagPoleVertexCount;
    if (device)
      device->DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, plat::D3DFVF_VERTEX, poleVertices.get(),
                                   kFlagPoleVertexCount, poleIndices.get(), kFlagPoleIndexCount);
  } else {
    // A text change does not reset poleIdleMs, so the fade-in it starts is cancelled here and the
    // tip stays hidden until the mouse moves or Grab is called.
    if (poleIdleMs > 10000) {
      phase = 0;
      return;
    }
    drawnPoleVertices = kFlagTipVertexCount;
    if (device)
      device->DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, plat::D3DFVF_VERTEX, poleVertices.get(),
                                   kFlagTipVertexCount, poleIndices.get(), kFlagTipIndexCount);
    return;
  }

  // The cloth, turned round the pole, waving.
  clothLevel = ClothLevel();
  const bool front = std::cos(swing) > 0.0f;
  plat::D3DVERTEX* cloth = front ? clothFront.get() : clothBack.get();
  const float t = static_cast<float>(totalMs) * 0.001f * 3.0f;
  for (int r = 0; r < kFlagClothRows; ++r)
    for (int c = 0; c < kFlagClothColumns; ++c) {
      plat::D3DVERTEX& v = cloth[r * kFlagClothColumns + c];
      const float fc = static_cast<float>(c), fr = static_cast<float>(r);
      v.x = std::cos(tilt) * 0.2f * fc;
      v.y = std::sin(tilt) * 0.2f * fc - (0.2f * fr + 0.55f);
      // Column 0 stays at depth 0 so the cloth remains attached to the pole; the other columns
      // wave at three radians a second.
      v.z = c == 0 ? 0.0f : 0.1f * std::sin(t + fr - fc);
    }
  drawnCloth = true;
  drawnBack = !front;
  material->diffuse.a = clothLevel;
  if (!device) return;
  device->SetTransform(plat::D3DTRANSFORMSTATE_WORLD, ConcatMatrices(poleWorld, MakeRotationY(-swing)));
  LoadSharedMaterial(*device, *material);
  device->SetTexture(0, gFlagTexture);
  device->DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, plat::D3DFVF_VERTEX, cloth, kFlagClothVertexCount,
                               clothIndices.get(), kFlagClothIndexCount);
}

void FlagBanner::Grab() {
  grabbed = 1;
  textMs = sweepIdleMs = poleIdleMs = 0;
  distance = 10.0f;
  // Adds to the current tilt, so repeated grabs pile up until Update clamps it to 1.57 and lets it
  // sink back.
  tilt += 1.2f;
  lift = 0.3f;
}

void FlagBanner::Release() { grabbed = 0; }

void MakeFlagBanner(int showFlag) {
  // The old banner goes first: its destructor clears gFlagTexture, which the new constructor then
  // sets.
  delete gFlag;
  gFlag = new FlagBanner;
  gFlag->showFlag = showFlag;
  // The handlers look gFlag up when called rather than holding a pointer to this banner.
  gInputTargets.grabFlag = [] {
    if (gFlag) gFlag->Grab();
  };
  gInputTargets.releaseFlag = [] {
    if (gFlag) gFlag->Release();
  };
}

void DeleteFlagBanner() {
  gInputTargets.grabFlag = nullptr;
  gInputTargets.releaseFlag = nullptr;
  delete gFlag;
  gFlag = nullptr;
}
