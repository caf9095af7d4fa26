// The help panel drawn on a real (hidden-display) device in front of the
// camera and read back: the panel's tinted background covers the middle of
// the view and the light key lines show on it (HELP_PANEL_DUMP=file.ppm writes the frame).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>

#include "frame/device_objects.h"
#include "frame/help_panel.h"
#include "frame/render_framework.h"
#include "frame/settings_store.h"
#include "frame/shell.h"
#include "frame/texture_registry.h"
#include "platform/gfx/surface.h"
#include "tests/world/data_set_folder.h"
#include "tests/world/offscreen_framework.h"
#include "world/camera.h"
#include "world/frame_road.h"
#include "world/scene_objects.h"
#include "world/scene_world.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

class HelpPanelRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data_.Make("help_panel_render"));
    while (gUsedTextureSlotCount > 0) ReleaseTextureSlot(gUsedTextureSlots[0]);
    ResetTextureSlots();
    ASSERT_TRUE(off_.Open("HelpPanelRenderTestClass", kWidth, kHeight));
    gBackBufferWidth = kWidth;
    gBackBufferHeight = kHeight;
    gFieldOfView = 1.2f;
    gCamera = std::make_unique<Camera>();
    gCamera->eye = {0.0f, 100.0f, 0.0f};
    gCamera->pitch = gCamera->yaw = gCamera->roll = 0.0f;
  }
  void TearDown() override {
    DeleteHelpPanel();
    gCamera.reset();
    off_.Close();
    data_.Remove();
  }

  // Counts over the middle of the frame: lit pixels and near-white ones.
  void Frame(int* lit, int* white) {
    plat::Device3D& d = *off_.Device();
    ASSERT_EQ(d.BeginScene(), plat::kOk);
    d.Clear(0, nullptr, plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f);
    d.SetTransform(plat::D3DTRANSFORMSTATE_VIEW,
                   MakeViewMatrix(gCamera->eye, {0.0f, 100.0f, 10.0f}, {0.0f, 1.0f, 0.0f}, 0.0f));
    d.SetTransform(plat::D3DTRANSFORMSTATE_PROJECTION, MakePerspective(0.5f, 750000.0f, gFieldOfView));
    d.SetLightState(plat::D3DLIGHTSTATE_AMBIENT, 0xFFFFFFFF);
    d.SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    d.SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA);
    d.SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_INVSRCALPHA);
    d.SetRenderState(plat::D3DRENDERSTATE_FOGENABLE, 0);
    FrameContext context{&d, 0.016f, 16};
    DefaultFrameHooks().helpPanel(context);
    ASSERT_EQ(d.EndScene(), plat::kOk);
    *lit = *white = 0;
    if (const char* dump = std::getenv("HELP_PANEL_DUMP"); dump && gHelpPanel->texture) {
      FILE* f = std::fopen(dump, "wb");
      std::fprintf(f, "P6 %d %d 255\n", kWidth, kHeight);
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const uint32_t p = off_.BackPixel(x, y);
          const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
          std::fwrite(rgb, 1, 3, f);
        }
      std::fclose(f);
    }
    for (int y = kHeight / 4; y < kHeight * 3 / 4; ++y)
      for (int x = kWidth / 4; x < kWidth * 3 / 4; ++x) {
        const uint32_t p = off_.BackPixel(x, y);
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        *lit += r + g + b > 60;
        *white += g > 150 && b > 130;  // the olive background has little blue
      }
  }

  DataSetFolder data_;
  OffscreenFramework off_;
};

TEST_F(HelpPanelRenderTest, ThePanelShowsWhiteKeyLinesOnItsBackground) {
  const SceneObjectHooks defaults;
  ASSERT_NE(defaults.makeHelpPanel, nullptr);
  defaults.makeHelpPanel();
  ASSERT_NE(gHelpPanel, nullptr);
  ASSERT_NE(gHelpPanel->texture, nullptr) << "the text texture was made";
  ASSERT_NE(DefaultFrameHooks().helpPanel, nullptr);
  int lit = 0, white = 0;
  Frame(&lit, &white);
  const int area = (kWidth / 2) * (kHeight / 2);
  EXPECT_GT(lit, area * 8 / 10) << "the panel covers the middle of the view, bands apart";
  EXPECT_GT(white, 200) << "text";
  EXPECT_LT(white, area / 3) << "text, not a white sheet";

  // Every line is whole: it ends clear of the texture's right edge, so no
  // letter is cut there, and each key line left its text in its own band.
  {
    plat::Surface& text = *gHelpPanel->surface;
    plat::LockedRect locked;
    ASSERT_EQ(text.Lock(nullptr, &locked), plat::kOk);
    const int bytes = static_cast<int>(text.Format().rgbBitCount / 8);
    auto background = [&](int x, int y) {
      return std::memcmp(locked.bits + y * locked.pitch + x * bytes, locked.bits, bytes) == 0;
    };
    for (int line = 0; line < 15; ++line) {
      const int top = kHelpBandPixels * (line + 1);
      int rightmost = -1;
      for (int y = top; y < top + kHelpBandPixels; ++y)
        for (int x = 0; x < kHelpTextureSize; ++x)
          if (!background(x, y)) rightmost = std::max(rightmost, x);
      SCOPED_TRACE(kHelpTexts[line]);
      EXPECT_LT(rightmost, kHelpTextureSize - kHelpTextRoom / 2) << "the line runs to the edge";
      if (kHelpTexts[line][0] != '\0') {
        EXPECT_GT(rightmost, kHelpTextLeft) << "text drawn";
      }
    }
    text.Unlock();
  }

  // Without its texture the panel is still drawn, plain.
  gHelpPanel->texture = nullptr;
  Frame(&lit, &white);
  EXPECT_GT(lit, area * 8 / 10);
  defaults.deleteHelpPanel();
  EXPECT_EQ(gHelpPanel, nullptr);
}

}  // namespace
