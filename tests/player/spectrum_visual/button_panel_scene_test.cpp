// The button panel drawn by the frame's own step on a real (hidden-display)
// device with the generated data set's button atlas, and read back
// (PANEL_DUMP=file.ppm writes the frame).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/matrix.h"
#include "frame/resource_pack.h"
#include "frame/settings_store.h"
#include "frame/shell.h"
#include "frame/texture_registry.h"
#include "tests/world/data_set_folder.h"
#include "tests/world/offscreen_framework.h"
#include "visual_fixture.h"
#include "world/frame_road.h"

namespace {

constexpr int kW = 640, kH = 480;
constexpr float kFov = 1.2f;

class StatusController : public RecordingController {
 public:
  void GetStatus(PlayerStatus* out) override { *out = status; }
  PlayerStatus status;
};

class PanelSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data.Make("button_panel_scene"));
    while (gUsedTextureSlotCount > 0) ReleaseTextureSlot(gUsedTextureSlots[0]);
    ResetTextureSlots();
    delete gResourcePack;
    gResourcePack = nullptr;
    ASSERT_NE(EnsureResourcePack(), nullptr);  // the package holds the button atlas
    ASSERT_TRUE(off.Open("PanelSceneTestClass", kW, kH));
    gFramework = &off.framework;
    gBackBufferWidth = kW;
    gBackBufferHeight = kH;
    gInput = InputState();
    PlayerStatus& s = controller.status;
    s.trackCount = 4;
    s.trackNumber = 1;
    s.lengthTotalSeconds = 200;
    s.lengthMinutes = 3;
    s.lengthSeconds = 20;
    std::strcpy(s.title, "/music/one.mp3");
    s.posMinutes = 1;
    s.posSeconds = 40;
    s.posTotalSeconds = 100.0f;
    s.generation = 1;
  }
  void TearDown() override {
    gSoundVisual = nullptr;
    visual.reset();
    gFramework = nullptr;
    off.Close();
    delete gResourcePack;
    gResourcePack = nullptr;
    data.Remove();
  }

  void Make() {
    visual = std::make_unique<SpectrumVisual>(32, kFov, off.Device(), 0, &controller);
    gSoundVisual = visual.get();
    // The button atlas as the scene's texture reload brings it.
    ReloadAllTextures(off.Device());
  }

  // One frame of the overlay step over black, the camera at the origin
  // looking along z.
  void Frame(float seconds) {
    plat::Device3D& d = *off.Device();
    ASSERT_EQ(d.BeginScene(), plat::kOk);
    d.Clear(0, nullptr, plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f);
    d.SetTransform(plat::D3DTRANSFORMSTATE_VIEW, MakeViewMatrix({0, 0, 0}, {0, 0, 10}, {0, 1, 0}, 0.0f));
    d.SetTransform(plat::D3DTRANSFORMSTATE_PROJECTION, MakePerspective(0.5f, 750000.0f, kFov));
    d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 1);
    d.SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    d.SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA);
    d.SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_INVSRCALPHA);
    d.SetRenderState(plat::D3DRENDERSTATE_FOGENABLE, 0);
    FrameContext context{&d, seconds, static_cast<uint32_t>(seconds * 1000)};
    DefaultFrameHooks().soundVisual(context);
    ASSERT_EQ(d.EndScene(), plat::kOk);
    plat::Surface& back = *off.framework.backBuffer;
    plat::LockedRect lr;
    ASSERT_EQ(back.Lock(nullptr, &lr), plat::kOk);
    const int bytes = plat::BytesPerPixel(back.Layout());
    pixels.assign(kW * kH, 0);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint32_t v = 0;
        std::memcpy(&v, lr.bits + y * lr.pitch + x * bytes, bytes);
        pixels[y * kW + x] = v & 0xFFFFFF;
      }
    ASSERT_EQ(back.Unlock(), plat::kOk);
    if (const char* dump = std::getenv("PANEL_DUMP"); dump && LitPixels() > 0) {
      FILE* f = std::fopen(dump, "wb");
      std::fprintf(f, "P6 %d %d 255\n", kW, kH);
      for (uint32_t p : pixels) {
        const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
        std::fwrite(rgb, 1, 3, f);
      }
      std::fclose(f);
    }
  }
  // Where a point of the panel (panel units) lands on the screen.
  void ToScreen(float px, float py, int* x, int* y) const {
    const PlayerButtonPanel& p = *visual->panel;
    const float perUnit = (kW / 2) / (p.distance * p.tanHalfFovX);
    *x = static_cast<int>(kW / 2 + (p.panelX + px) * perUnit);
    *y = static_cast<int>(kH / 2 - (p.panelY + py) * perUnit);
  }
  // Pixels of an item's face tinted by the face colour (blue or cyan over the
  // grey box front), the pixels in all, and the red ones.
  void FaceCounts(int item, int* tinted, int* all, int* red) const {
    const PlayerButton& b = visual->panel->buttons[item];
    int x0, y0, x1, y1;
    ToScreen(b.x, b.y, &x0, &y0);
    ToScreen(b.x + (item < 6 ? 0.5f : 1.7f), b.y - 0.25f, &x1, &y1);
    *tinted = *all = *red = 0;
    for (int y = y0 + 1; y < y1 - 1; ++y)
      for (int x = x0 + 1; x < x1 - 1; ++x) {
        const uint32_t p = pixels[y * kW + x];
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        ++*all;
        *tinted += b > r + 40;
        *red += r > 100 && g < 60 && b < 60;
      }
  }
  int LitPixels() const {
    int lit = 0;
    for (uint32_t p : pixels) lit += p != 0;
    return lit;
  }

  DataSetFolder data;
  OffscreenFramework off;
  StatusController controller;
  std::unique_ptr<SpectrumVisual> visual;
  std::vector<uint32_t> pixels;
};

TEST_F(PanelSceneTest, ThePanelFadesInOnItsGridWithTexturedButtonsTextsAndTheMarker) {
  Make();
  ASSERT_NE(visual->panel->atlas, nullptr);
  ASSERT_NE(*visual->panel->atlas, nullptr) << "button.jpg not loaded";
  ASSERT_NE(visual->panel->textSurface, nullptr);
  Frame(0.5f);  // the fade starts
  for (int i = 0; i < 40; ++i) visual->panel->UpdateButtons();  // the items in their cells
  for (int i = 0; i < 6; ++i) Frame(0.5f);
  ASSERT_EQ(visual->panel->fadeState, 1);
  Frame(0.5f);
  ASSERT_EQ(visual->panel->fadeState, 2);
  // Every button's face is drawn from its atlas cell; the texts' cells show
  // light glyphs; the marker's cell has red at the share played only.
  int tinted = 0, all = 0, red = 0;
  for (int i = 0; i < 6; ++i) {
    FaceCounts(i, &tinted, &all, &red);
    // The atlas cell's symbol, light on the face's darker ground.
    EXPECT_GT(all, 100) << i;
    EXPECT_GT(tinted, 15) << i;
    EXPECT_LT(tinted, all * 3 / 4) << i;
  }
  // The elapsed time: glyphs on the grey box, not a filled face.
  FaceCounts(6, &tinted, &all, &red);
  EXPECT_GT(tinted, 30);
  EXPECT_LT(tinted, all * 3 / 4);
  FaceCounts(11, &tinted, &all, &red);
  EXPECT_GT(red, 4);
  int mx, my, endX, endY;
  const PlayerButton& marker = visual->panel->buttons[11];
  ToScreen(marker.x + 0.915f * 1.8f * 100.0f / 200.001f + 0.025f, marker.y - 0.125f, &mx, &my);
  ToScreen(marker.x + 1.6f, marker.y - 0.125f, &endX, &endY);
  const uint32_t at = pixels[my * kW + mx], past = pixels[endY * kW + endX];
  EXPECT_GT((at >> 16) & 0xFF, 150u);
  EXPECT_LT((at >> 8) & 0xFF, 60u);
  EXPECT_EQ((past >> 16) & 0xFF, (past >> 8) & 0xFF);  // the grey box, no marker
  // Nothing above the panel.
  for (int y = 0; y < kH / 2; ++y)
    for (int x = 0; x < kW; x += 7) ASSERT_EQ(pixels[y * kW + x], 0u) << x << "," << y;

  // Hidden by the menu's command: nothing at all.
  visual->HandleMenuCommand(nullptr, plat::WM_COMMAND, kCmdHidePlayerButtons, 0);
  Frame(0.5f);
  EXPECT_EQ(LitPixels(), 0);
}

}  // namespace
