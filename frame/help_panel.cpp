// The key-help panel.
#include "frame/help_panel.h"

#include <bit>
#include <cmath>

#include "frame/panel_geometry.h"
#include "frame/shell.h"
#include "frame/texture_registry.h"
#include "platform/text/text.h"
#include "world/scene_world.h"

HelpPanel* gHelpPanel = nullptr;

// Entry i is drawn into band i + 1 of the texture, so the order here is the order on the panel,
// and an empty entry still takes up its band.
const char* const kHelpTexts[15] = {
    "F,C.....Focus",
    "CONTROL+G....Display Fps",
    "Esc,Alt,F10.....Exit",
    "Up,Down,Left,Right,Insert,Delete",
    "Home,End,PageUp,PageDown",
    "+Shift......Control Keys",
    "CONTROL+S......Sound on/off",
    "Tab......To Select Aircraft",
    "CtrL+Tab... To Change Camera Mode",
    "",
    "Written by the skyrondo team",
    kProductLine,
    "1999-2026 the skyrondo authors",
    "mail: team@skyrondo.example",
    "www.skyrondo.example",
};

namespace {

constexpr float kLineStep = 1.1f;
constexpr float kBandHeight = 0.0625f;
// The panel's background, a 16-bit 565 value.
constexpr uint32_t kBackground565 = 0x8408;

// The 565 background in the surface's own format.
uint32_t BackgroundIn(const plat::PixelFormat& f) {
  // A surface already in 565 layout takes the value as it is; other layouts get each channel
  // widened to 8 bits first, here 131, 129 and 65.
  if (f.rgbBitCount == 16 && f.rMask == 0xF800 && f.gMask == 0x07E0 && f.bMask == 0x001F)
    return kBackground565;
  const uint32_t r = ((kBackground565 >> 11) & 31) * 255 / 31, g = ((kBackground565 >> 5) & 63) * 255 / 63,
                 b = (kBackground565 & 31) * 255 / 31;
  // Scales an 8-bit value to the width of the mask, rounding to the nearest step, and shifts it
  // into place. The mask must be one unbroken run of bits. An empty mask returns early, since its
  // 32 trailing zeros would make the shift undefined.
  const auto put = [](uint32_t v, uint32_t mask) -> uint32_t {
    if (!mask) return 0;
    const int shift = std::countr_zero(mask);
    return ((v * (mask >> shift) + 127) / 255) << shift & mask;
  };
  return put(r, f.rMask) | put(g, f.gMask) | put(b, f.bMask) | f.aMask;
}

// The largest font, at most one band high, in which every line ends inside
// the texture with a little room to spare: the lines are drawn once into a
// texture of fixed size, and a line running past its edge would be cut.
std::unique_ptr<plat::Font> FontThatFitsEveryLine() {
  constexpr int kSmallest = 8;
  // Tries heights from 16 down to 8. A line may measure at most 236 pixels, because 16 are spent
  // on the left and 4 stay free on the right. Height 8 is accepted even when a line is still too
  // wide.
  for (int height = kHelpBandPixels; height >= kSmallest; --height) {
    std::unique_ptr<plat::Font> font = plat::Font::Create("Arial", height, false);
    if (!font) return nullptr;
    bool fits = true;
    for (const char* line : kHelpTexts)
      fits = fits && kHelpTextLeft + font->Measure(line).cx <= kHelpTextureSize - kHelpTextRoom;
    if (fits || height == kSmallest) return font;
  }
  return nullptr;
}

}  // namespace

void HelpPanel::Build() {
  panelOffsetX = 0.0f;
  panelOffsetY = 10.0f;
  fieldOfView = gFieldOfView;
  lineCount = kHelpLineCount;
  // At this distance 10 units, half the panel's width, span half the field of view: 10 for a right
  // angle. A back buffer wider than high moves the panel further away by its aspect ratio.
  viewDistance = 10.0f / std::tan(fieldOfView / 2.0f);
  if (gBackBufferWidth > gBackBufferHeight && gBackBufferHeight > 0)
    viewDistance *= static_cast<float>(gBackBufferWidth) / static_cast<float>(gBackBufferHeight);

  // The first line's quad, 20 units wide and 1 high, showing the top sixteenth of the texture. The
  // loop below derives the other lines from it.
  const plat::D3DVERTEX quad[4] = {{-10.0f, 0.5f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f},
                                   {10.0f, 0.5f, 0.0f, 0.0f, 0.0f, -1.0f, 1.0f, 0.0f},
                                   {-10.0f, -0.5f, 0.0f, 0.0f, -0.3f, -0.94f, 0.0f, kBandHeight},
                                   {10.0f, -0.5f, 0.0f, 0.0f, -0.3f, -0.94f, 1.0f, kBandHeight}};
  static constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 1, 3, 2};
  for (int i = 0; i < kHelpLineCount; ++i) {
    for (int k = 0; k < 4; ++k) {
      plat::D3DVERTEX v = quad[k];
      // A step of 1.1 leaves a gap of 0.1 between quads. The last line, i = 15, is shifted down by
      // 16.5 and shows the texture from 0.9375 to 1.
      v.y -= static_cast<float>(i) * kLineStep;
      v.tv += static_cast<float>(i) * kBandHeight;
      vertices[4 * i + k] = v;
    }
    for (int k = 0; k < 6; ++k) indices[6 * i + k] = static_cast<uint16_t>(kQuadIndices[k] + 4 * i);
  }

  material = plat::D3DMATERIAL{};
  material.diffuse = {0.995f, 0.99f, 0.79f, 0.7f};
  material.ambient = {0.2f, 0.2f, 0.2f, 0.92f};
  material.specular = {0.99f, 0.99f, 0.8f, 1.0f};
  material.emissive = {0.6f, 0.7f, 0.99f, 0.92f};
  material.power = 40.0f;
  material.rampSize = 16;

  // texture only borrows what surface owns, so both are cleared together before a new surface is
  // made.
  surface.reset();
  texture = nullptr;
  if (plat::Failed(CreateBlankTexture(&surface, kHelpTextureSize, kHelpTextureSize, 0)) || !surface) {
    surface.reset();
    return;  // no texture: the quads are drawn plain
  }
  texture = surface.get();
  surface->ColorFill(nullptr, BackgroundIn(surface->Format()));
  // Chosen on the first call that gets this far and kept for the whole process. A null result is
  // kept too, and the panel then shows its background without text.
  static const std::unique_ptr<plat::Font> font = FontThatFitsEveryLine();
  if (!font) return;
  for (int i = 0; i < 15; ++i)
    plat::DrawTextAt(*surface, *font, kHelpTextLeft, kHelpBandPixels * (i + 1), kHelpTexts[i],
                     plat::RgbColour(255, 255, 255));
}

void HelpPanel::Draw(plat::Device3D* device) {
  if (!device) return;
  plat::Device3D& d = *device;
  d.SetTextureStageState(0, plat::D3DTSS_ALPHAOP, plat::D3DTOP_MODULATE);
  // With the depth test off, geometry drawn earlier cannot hide the panel. It is switched on again
  // at the end, whatever its state was before.
  d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 0);
  LoadSharedMaterial(d, material);
  d.SetTexture(0, texture);
  Matrix4 facing;
  SetWorldFacingCamera(viewDistance, device, &facing);
  d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD,
                 ConcatMatrices(facing, MakeTranslation(panelOffsetX, panelOffsetY, 5.0f)));
  d.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, plat::D3DFVF_VERTEX, vertices,
                         static_cast<uint32_t>(4 * lineCount), indices, static_cast<uint32_t>(6 * lineCount));
  d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 1);
}

// Deletes an earlier panel first, so a repeated call leaks nothing.
void MakeHelpPanel() {
  delete gHelpPanel;
  gHelpPanel = new HelpPanel;
  gHelpPanel->Build();
}

void DeleteHelpPanel() {
  delete gHelpPanel;
  gHelpPanel = nullptr;
}
