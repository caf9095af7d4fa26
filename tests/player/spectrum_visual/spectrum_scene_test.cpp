// The analyser in the scene: drawn by the frame's own step on a real
// (hidden-display) device and read back (SPECTRUM_DUMP=file.ppm writes the
// frame), and reached by the program's command and input dispatchers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/matrix.h"
#include "tests/world/offscreen_framework.h"
#include "visual_fixture.h"
#include "world/frame_road.h"

namespace {

constexpr int kW = 320, kH = 240;
constexpr float kFov = 1.2f;

class SpectrumSceneTest : public VisualTest {
 protected:
  void SetUp() override {
    VisualTest::SetUp();
    ASSERT_TRUE(off.Open("SpectrumSceneTestClass", kW, kH));
    gFramework = &off.framework;
    if (!gSettings) gSettings = new SettingsStore;
    gSettings->ignoreKeys = 1;  // input here must not close anything
  }
  void TearDown() override {
    gSoundVisual = nullptr;
    gFramework = nullptr;
    VisualTest::TearDown();
    off.Close();
  }

  SpectrumVisual& MakeInScene(PlayerController* c, int spectrumEnabled = 1) {
    visual = std::make_unique<SpectrumVisual>(32, kFov, off.Device(), spectrumEnabled, c);
    visual->buttonsShown = 0;  // the bars alone: the buttons have tests of their own
    gSoundVisual = visual.get();
    return *visual;
  }

  // One frame of the scene's overlay step over black, the camera at the
  // origin looking along z, with the frame's states at that step.
  void Frame() {
    plat::Device3D& d = *off.Device();
    ASSERT_EQ(d.BeginScene(), plat::kOk);
    d.Clear(0, nullptr, plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f);
    d.SetTransform(plat::D3DTRANSFORMSTATE_VIEW,
                   MakeViewMatrix({0, 0, 0}, {0, 0, 10}, {0, 1, 0}, 0.0f));
    d.SetTransform(plat::D3DTRANSFORMSTATE_PROJECTION, MakePerspective(0.5f, 750000.0f, kFov));
    d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 1);
    d.SetRenderState(plat::D3DRENDERSTATE_SPECULARENABLE, 1);
    d.SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    d.SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA);
    d.SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_INVSRCALPHA);
    FrameContext context{&d, 0.016f, 16};
    DefaultFrameHooks().soundVisual(context);
    ASSERT_EQ(d.EndScene(), plat::kOk);
    // The back buffer read once: colour bits, row by row.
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
    if (const char* dump = std::getenv("SPECTRUM_DUMP")) {
      FILE* f = std::fopen(dump, "wb");
      std::fprintf(f, "P6 %d %d 255\n", kW, kH);
      for (uint32_t p : pixels) {
        const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
        std::fwrite(rgb, 1, 3, f);
      }
      std::fclose(f);
    }
  }
  uint32_t Pixel(int x, int y) const { return pixels[y * kW + x]; }
  // A bar's translucent blue front over black.
  bool Bar(int x, int y) {
    const uint32_t p = Pixel(x, y);
    const int r = (p >> 16) & 0xFF, b = p & 0xFF;
    return b > 40 && b > r;
  }
  int LitPixels() {
    int lit = 0;
    for (uint32_t p : pixels) lit += p != 0;
    return lit;
  }

  OffscreenFramework off;
  std::vector<uint32_t> pixels;
};

// At depth 66 a view unit is 160 / (66 tan 0.6) = 3.54 pixels. Left band 0
// stands at x = -15 (screen x 107), right band 3 at x = 18.75 (screen x
// 226); their feet at y = -22 (screen y 198), 13.8 units high.
TEST_F(SpectrumSceneTest, TheLoudBandsStandWhereTheViewPutsThem) {
  SpectrumVisual& v = MakeInScene(&controller);
  EXPECT_EQ(v.viewWidth, kW);
  EXPECT_EQ(v.viewHeight, kH);
  gSpectrumWriteIndex = 9;
  gSpectrumLatency = 4;
  gSpectrumRing[5].left[0] = 1e6f;
  gSpectrumRing[5].right[3] = 1e6f;
  Frame();
  EXPECT_EQ(gSpectrumBarsLeft, 1);
  EXPECT_EQ(gSpectrumBarsRight, 4);
  for (int y : {155, 175, 195}) {
    SCOPED_TRACE(y);
    EXPECT_TRUE(Bar(107, y));
    EXPECT_TRUE(Bar(226, y));
    // Silent bands, the gap between the rows, and beside the bars.
    for (int x : {94, 213, 160, 120, 200, 240})
      EXPECT_EQ(Pixel(x, y), 0u) << x;
  }
  for (int y : {140, 206}) {  // above the tops, below the feet
    EXPECT_EQ(Pixel(107, y), 0u);
    EXPECT_EQ(Pixel(226, y), 0u);
  }
  EXPECT_LT(LitPixels(), 2 * 8 * 60) << "two thin bars, nothing else";

  // Moved and zoomed: the same bar follows the view words.
  v.offsetX = -30.0f;
  Frame();
  EXPECT_EQ(Pixel(107, 175), 0u);
  EXPECT_TRUE(Bar(static_cast<int>(160 - 30 * 160 / (66 * std::tan(0.6f))), 175));
}

TEST_F(SpectrumSceneTest, NothingIsDrawnInSilenceWithoutAControllerOrWithTheAnalyserOff) {
  struct Case {
    const char* what;
    bool controller;
    int enabled;
    float loudness;
  } cases[] = {{"silence", true, 1, 0.0f},
               {"below the audible level", true, 1, 10.0f},
               {"no controller", false, 1, 1e6f},
               {"analyser off", true, 0, 1e6f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeInScene(c.controller ? &controller : nullptr, c.enabled);
    gSpectrumWriteIndex = 9;
    gSpectrumLatency = 4;
    for (int j = 0; j < 32; ++j) gSpectrumRing[5].left[j] = gSpectrumRing[5].right[j] = c.loudness;
    Frame();
    EXPECT_EQ(LitPixels(), 0);
  }
}

TEST_F(SpectrumSceneTest, TheDispatchersBringCommandsAndTheGripToTheAnalyser) {
  SpectrumVisual& v = MakeInScene(&controller);
  DispatchCommand(off.window, kCmdPlayerNext, 0);
  DispatchCommand(off.window, kCmdPlayerOpenFiles, 0);
  DispatchCommand(off.window, kCmdHidePlayerButtons, 0);
  EXPECT_EQ(controller.calls, (std::vector<std::string>{"next", "open"}));
  ASSERT_EQ(controller.owners.size(), 1u);
  EXPECT_EQ(controller.owners[0], off.window) << "the framework's window owns the chooser";
  EXPECT_EQ(v.buttonsShown, 0);

  // The pointer on the grip shows the hand; elsewhere the arrow.
  const float s = static_cast<float>(kW / 2) / (66.0f * std::tan(kFov / 2));
  const int gripX = kW / 2 + static_cast<int>(s * -15.0f) - 2;
  const int gripY = kH / 2 + static_cast<int>(-s * -22.0f) - 10;
  DispatchInput(off.window, plat::WM_MOUSEMOVE, 0, plat::MakeLParam(gripX, gripY));
  EXPECT_EQ(gCursorKind, 2);
  EXPECT_EQ(v.hoverState, 1);
  DispatchInput(off.window, plat::WM_MOUSEMOVE, 0, plat::MakeLParam(kW - 5, 5));
  EXPECT_EQ(gCursorKind, 1);
  // A left drag from the grip moves the analyser.
  DispatchInput(off.window, plat::WM_MOUSEMOVE, 0, plat::MakeLParam(gripX, gripY));
  DispatchInput(off.window, plat::WM_LBUTTONDOWN, plat::MK_LBUTTON, plat::MakeLParam(gripX, gripY));
  DispatchInput(off.window, plat::WM_MOUSEMOVE, plat::MK_LBUTTON, plat::MakeLParam(gripX + 40, gripY));
  DispatchInput(off.window, plat::WM_LBUTTONUP, 0, plat::MakeLParam(gripX + 40, gripY));
  EXPECT_FLOAT_EQ(v.offsetX, -15.0f + 40.0f / s);
  EXPECT_EQ(v.dragMode, 0);
}

}  // namespace
