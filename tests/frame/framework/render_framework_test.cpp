/*
 * Drives the rendering framework through its life on a real window: create, attach device objects,
 * render, lose surfaces, rebuild, resize and destroy. The fixture makes a fresh window for each
 * test and resets the shell globals, which must be set before Create() because the framework reads
 * them there. What the framework does is seen from three sides: messages sent to the window
 * procedure, messages posted to the queue, and pixels read from the back buffer or the presented
 * frame. The last test adds a generated data set and checks that textures, materials, lights and
 * vertex buffers come and go with the device.
 */
#include "frame/render_framework.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "dataset/generate.h"
#include "frame/device_objects.h"
#include "frame/texture_registry.h"
#include "platform/sys/paths.h"
#include "frame/framework_messages.h"
#include "platform/gfx/display_driver.h"
#include "platform/gfx/gfx_local.h"
#include "platform/window/native_window.h"

namespace {

// One message as the window procedure received it, kept so that a test can look for it afterwards.
struct Sent {
  uint32_t message;
  plat::WParam wParam;
  plat::LParam lParam;
};
// The list is a function-local static, so it outlives each test; SetUp() clears it, and a test
// clears it again when only later messages should count.
std::vector<Sent>& SentMessages() {
  static std::vector<Sent> list;
  return list;
}

// Records first and then hands the message on, so the window still behaves normally while it is
// being watched.
plat::LResult Proc(plat::WindowHandle w, uint32_t m, plat::WParam wp, plat::LParam lp) {
  SentMessages().push_back({m, wp, lp});
  return plat::DefaultWindowProc(w, m, wp, lp);
}

// An lParam of -1 matches any value, so this cannot be used to look for a message whose lParam
// really is -1.
bool WasSent(uint32_t message, plat::LParam lParam = -1) {
  for (const Sent& s : SentMessages())
    if (s.message == message && (lParam == -1 || s.lParam == lParam)) return true;
  return false;
}

// The sky's background colour as the 8888 back buffer holds it.
constexpr uint32_t kBackground = 0x0D14FC;

// Members are destroyed in reverse order, objects_ before framework_, so TearDown() destroys a
// live framework while the objects attached to it still exist.
class RenderFrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::WindowClass c;
    c.name = "FrameworkTestClass";
    c.proc = Proc;
    plat::RegisterWindowClass(c);  // may exist from an earlier test
    window_ = plat::CreateProgramWindow(0, "FrameworkTestClass", "framework", plat::WS_POPUP, 0, 0,
                                        320, 240, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    // Drops what earlier tests and the creation of this window recorded.
    SentMessages().clear();
    // Defaults for a windowed run without a wide-screen cut; a test that wants something else
    // changes them before calling Create().
    gFullScreen = 0;
    gWideFactor = 1.0f;
    gDisplayWidth = gDisplayHeight = gDisplayBpp = 0;
  }
  void TearDown() override {
    // The framework goes before the window it draws to. A test may already have destroyed it,
    // hence the check.
    if (framework_.IsFullyCreated()) framework_.Destroy();
    plat::DestroyProgramWindow(window_);
    plat::Message m;
    // A null window takes messages for all windows, so nothing left in the queue reaches the next
    // test.
    while (plat::PeekQueueMessage(&m, nullptr, 0, 0, plat::PM_REMOVE)) {}
  }

  // A failed ASSERT in here leaves only this helper, not the calling test, which then goes on with
  // a framework that is not set up.
  void Create() {
    framework_.exclusive = gFullScreen;
    ASSERT_EQ(framework_.Create(window_, nullptr, 0, 0, 0, 0, nullptr, 1, nullptr), plat::kOk);
    ASSERT_EQ(framework_.AttachDeviceObjects(&objects_), plat::kOk);
  }

  // Returns the raw pixel in the surface's own layout, so callers mask or shift it themselves. The
  // lock has to be released again, as Render() gives up on a back buffer that is still locked.
  uint32_t BackPixel(int x, int y) {
    plat::Surface& s = *framework_.backBuffer;
    plat::LockedRect lr;
    EXPECT_EQ(s.Lock(nullptr, &lr), plat::kOk);
    uint32_t v = 0;
    // Copies only as many bytes as a pixel has and leaves the rest of v zero. In a 16-bit buffer
    // pixel (3, 3) starts at 3 * pitch + 6 and fills the low two bytes.
    std::memcpy(&v, lr.bits + y * lr.pitch + x * plat::BytesPerPixel(s.Layout()), plat::BytesPerPixel(s.Layout()));
    EXPECT_EQ(s.Unlock(), plat::kOk);
    return v;
  }

  // Takes the matching messages out of the queue, so a second call returns only newer ones;
  // calling it and ignoring the result empties the queue of that message.
  std::vector<plat::Message> Posted(uint32_t message) {
    std::vector<plat::Message> found;
    plat::Message m;
    while (plat::PeekQueueMessage(&m, window_, message, message, plat::PM_REMOVE)) found.push_back(m);
    return found;
  }

  plat::WindowHandle window_ = nullptr;
  RenderFramework framework_;
  DeviceObjects objects_;
};

TEST_F(RenderFrameworkTest, CreatesCutsRendersAndShowsALetterboxedFrame) {
  gWideFactor = 1.25f;
  Create();
  EXPECT_TRUE(framework_.IsFullyCreated());
  EXPECT_TRUE(WasSent(kMsgAttachFramework, reinterpret_cast<plat::LParam>(&framework_)));
  EXPECT_EQ(objects_.framework, &framework_);  // the create hook ran on attaching
  ASSERT_NE(framework_.zBuffer, nullptr);
  EXPECT_EQ(framework_.zBuffer->Layout(), plat::PixelLayout::kZ16);
  EXPECT_EQ(framework_.backBuffer->Width(), 320u);
  EXPECT_EQ(framework_.backBuffer->Height(), 192u);  // 240 / 1.25
  // The 48 rows cut from the height are split evenly: (240 - 192) / 2 = 24 above and 24 below.
  EXPECT_EQ(framework_.renderOffsetY, 24);
  EXPECT_NEAR(framework_.viewport.clipY, 0.6f, 1e-6);  // 192 / 320

  // Capture has to be on before the frame is rendered, or ReadPresented() below would have no
  // frame to return.
  framework_.directDraw->Gl()->SetCapture(true);
  ASSERT_EQ(framework_.Render(), plat::kOk);
  // The top byte of an 8888 pixel is not part of the colour, so it is masked off before comparing.
  EXPECT_EQ(BackPixel(5, 5) & 0xFFFFFF, kBackground);
  plat::Rect view;
  ASSERT_EQ(framework_.GetViewportRect(&view), plat::kOk);
  EXPECT_EQ(framework_.blitDest.top, 24);
  // 24 rows of offset plus 192 rows of picture.
  EXPECT_EQ(framework_.blitDest.bottom, 216);
  EXPECT_TRUE(framework_.state & kFrameworkVisible);

  std::vector<uint32_t> shown;
  int w = 0, h = 0;
  ASSERT_TRUE(framework_.directDraw->Gl()->ReadPresented(shown, w, h));
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 240);
  // Samples the middle column on both sides of each border: row 23 is the last black one above the
  // picture, 24 and 215 are its first and last rows, and 216 is black again.
  for (auto [y, colour] : {std::pair{0, 0u}, {23, 0u}, {24, kBackground}, {215, kBackground},
                           {216, 0u}, {239, 0u}})
    EXPECT_EQ(shown[static_cast<size_t>(y) * w + 160] & 0xFFFFFF, colour) << "row " << y;

  ASSERT_EQ(framework_.Destroy(), plat::kOk);
  EXPECT_TRUE(WasSent(kMsgDetachFramework));
  // The low three state bits must all be cleared, and Render() then fails instead of touching
  // released surfaces.
  EXPECT_EQ(framework_.state & 0x7u, 0u);
  EXPECT_EQ(framework_.Render(), plat::E_FAIL);
}

TEST_F(RenderFrameworkTest, LostSurfacesAskForARebuildAndStopFrames) {
  Create();
  ASSERT_EQ(framework_.Render(), plat::kOk);
  // Throws away display changes posted so far, so that the count below covers only the lost
  // surfaces.
  Posted(plat::WM_DISPLAYCHANGE);
  framework_.directDraw->MarkSurfacesLost();
  // Losing the surfaces is not an error to the caller: the frame returns kOk and the request for a
  // rebuild travels through the device objects' flags and a posted message.
  ASSERT_EQ(framework_.Render(), plat::kOk);
  EXPECT_EQ(objects_.surfacesLost, 1);
  EXPECT_EQ(objects_.rebuildRequested, 1);
  auto posted = Posted(plat::WM_DISPLAYCHANGE);
  ASSERT_EQ(posted.size(), 1u);
  // This first request carries 0, while the repeated ones further down carry
  // kDisplayChangeRebuild.
  EXPECT_EQ(posted[0].wParam, 0u);

  // Until the rebuild no frame is drawn: the back buffer stays as it was.
  // Each attempt asks again for the rebuild, but only while the window has
  // the focus.
  framework_.directDraw->RestoreAllSurfaces();
  // The version stands for the buffer's contents; finding the same number after two more Render()
  // calls shows that neither drew.
  const uint64_t version = framework_.backBuffer->ContentVersion();
  ASSERT_NE(plat::ForegroundWindow(), window_);
  ASSERT_EQ(framework_.Render(), plat::kOk);
  EXPECT_TRUE(Posted(plat::WM_DISPLAYCHANGE).empty());
  // Focus is given by a made-up SDL event, which takes effect only once the loop below has pumped
  // and dispatched it.
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  focus.window.windowID = SDL_GetWindowID(plat::NativeWindowOf(window_));
  SDL_PushEvent(&focus);
  plat::Message m;
  while (plat::PeekQueueMessage(&m, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchQueueMessage(m);
  ASSERT_EQ(plat::ForegroundWindow(), window_);
  ASSERT_EQ(framework_.Render(), plat::kOk);
  posted = Posted(plat::WM_DISPLAYCHANGE);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].wParam, kDisplayChangeRebuild);
  EXPECT_EQ(framework_.backBuffer->ContentVersion(), version);

  // Makes sure the rebuilt message found below comes from this rebuild.
  SentMessages().clear();
  ASSERT_EQ(framework_.RebuildForDisplayChange(), plat::kOk);
  EXPECT_TRUE(WasSent(kMsgFrameworkRebuilt));
  EXPECT_EQ(objects_.surfacesLost, 0);
  EXPECT_TRUE(framework_.IsFullyCreated());
  objects_.rebuildRequested = 0;  // the window's display-change handling clears it
  ASSERT_EQ(framework_.Render(), plat::kOk);
  EXPECT_EQ(BackPixel(1, 1) & 0xFFFFFF, kBackground);
}

TEST_F(RenderFrameworkTest, ABackBufferThatStaysBusyGivesUpTheFrame) {
  Create();
  plat::LockedRect lr;
  // Holding this lock is what makes the buffer busy for the whole of the next Render().
  ASSERT_EQ(framework_.backBuffer->Lock(nullptr, &lr), plat::kOk);
  EXPECT_EQ(framework_.Render(), plat::DDERR_SURFACEBUSY);  // returns instead of spinning
  ASSERT_EQ(framework_.backBuffer->Unlock(), plat::kOk);
  // The refused frame must leave nothing behind: once unlocked, the same framework renders again.
  EXPECT_EQ(framework_.Render(), plat::kOk);
}

// A resize the card has no memory for keeps the old back buffer's size and
// offsets exactly, whatever the wide-screen cut.
TEST_F(RenderFrameworkTest, ResizeOutOfVideoMemoryKeepsTheOldSize) {
  // 1.25 cuts the height, 0.75 cuts the width and 1.0 cuts nothing, so both offsets and the uncut
  // case are covered.
  for (float factor : {1.25f, 0.75f, 1.0f}) {
    SCOPED_TRACE(factor);
    gWideFactor = factor;
    // A local framework for each factor; the fixture's own is never created here, so TearDown()
    // has only the window to remove.
    RenderFramework fw;
    DeviceObjects objects;
    ASSERT_EQ(fw.Create(window_, nullptr, 0, 0, 0, 0, nullptr, 1, nullptr), plat::kOk);
    ASSERT_EQ(fw.AttachDeviceObjects(&objects), plat::kOk);
    const uint32_t width = fw.backBuffer->Width(), height = fw.backBuffer->Height();
    const int32_t offsetX = fw.renderOffsetX, offsetY = fw.renderOffsetY;
    const plat::Rect rect = fw.renderRect;
    if (factor == 1.25f) {
      EXPECT_EQ(offsetY, 24);  // 320 x 192 in a 320 x 240 client
    } else if (factor == 0.75f) {
      EXPECT_EQ(offsetX, 40);  // 240 x 240
    }
    // Leaves room for exactly the old back buffer, 320 * 192 = 61440 pixels at 1.25. The requested
    // 640 x 480 is too large even after its cut to 640 x 384.
    fw.directDraw->LimitDeviceSurfacePixels(uint64_t{width} * height);
    EXPECT_EQ(fw.Resize(640, 480), plat::kOk);  // the old size was made again
    EXPECT_EQ(fw.backBuffer->Width(), width);
    EXPECT_EQ(fw.backBuffer->Height(), height);
    EXPECT_EQ(fw.renderOffsetX, offsetX);
    EXPECT_EQ(fw.renderOffsetY, offsetY);
    EXPECT_EQ((std::array{fw.renderRect.left, fw.renderRect.top, fw.renderRect.right,
                          fw.renderRect.bottom}),
              (std::array{rect.left, rect.top, rect.right, rect.bottom}));
    EXPECT_TRUE(fw.IsFullyCreated());
    EXPECT_EQ(fw.Render(), plat::kOk);
    // A size that fits is taken.
    fw.directDraw->LimitDeviceSurfacePixels(0);
    ASSERT_EQ(fw.Resize(200, 100), plat::kOk);
    // Only the 0.75 cut narrows the picture: 200 * 0.75 = 150. At 1.25 the height is cut instead
    // and the width stays 200.
    EXPECT_EQ(fw.backBuffer->Width(), factor < 0.98f ? 150u : 200u);
    // Done by hand because objects, declared later, would otherwise go out of scope before the
    // framework it is attached to.
    fw.Destroy();
  }
}

TEST_F(RenderFrameworkTest, ResizeRebuildsTheDeviceAtTheNewSize) {
  Create();
  // Cleared so that only a create hook run by the resize can set it again.
  objects_.framework = nullptr;
  ASSERT_EQ(framework_.Resize(200, 100), plat::kOk);
  EXPECT_EQ(objects_.framework, &framework_);  // the hooks ran again
  EXPECT_EQ(framework_.backBuffer->Width(), 200u);
  EXPECT_EQ(framework_.backBuffer->Height(), 100u);
  // Tiny sizes grow to the system minimum.
  ASSERT_EQ(framework_.Resize(10, 10), plat::kOk);
  // The minimum is the larger of 64 and the system's own limit, so the expected size depends on
  // the platform's metrics.
  EXPECT_EQ(framework_.backBuffer->Width(),
            static_cast<uint32_t>(std::max(64, plat::SystemMetric(plat::SM_CXMIN))));
  EXPECT_EQ(framework_.backBuffer->Height(),
            static_cast<uint32_t>(std::max(64, plat::SystemMetric(plat::SM_CYMIN))));
  EXPECT_EQ(framework_.Render(), plat::kOk);
}

TEST_F(RenderFrameworkTest, ExclusiveModesUseTheirSizeAndDepth) {
  struct Case { int w, h, bpp; uint32_t expectW, expectH; };
  // A mode the display offers, and one it refuses (640 x 480 x 16 follows).
  for (Case c : {Case{800, 600, 16, 800, 600}, Case{1000, 700, 32, 640, 480}}) {
    SCOPED_TRACE(c.w);
    // Create() copies gFullScreen into the framework, so the mode globals are set before it.
    gFullScreen = 1;
    gDisplayWidth = c.w;
    gDisplayHeight = c.h;
    gDisplayBpp = c.bpp;
    Create();
    EXPECT_TRUE(framework_.state & kFrameworkModeSet);
    EXPECT_EQ(framework_.backBuffer->Width(), c.expectW);
    EXPECT_EQ(framework_.backBuffer->Height(), c.expectH);
    // Holds for both cases: the first asks for 16 bits, and the refused 32-bit mode falls back to
    // 640 x 480 at 16 bits.
    EXPECT_EQ(framework_.backBuffer->Layout(), plat::PixelLayout::kRgb565);
    ASSERT_EQ(framework_.Render(), plat::kOk);
    const uint32_t p = BackPixel(3, 3);
    // Rounds to nearest: red 13 gives (13 * 31 + 127) / 255 = 2, and blue 252 on the next line
    // gives 31.
    EXPECT_EQ(p >> 11, (0x0Du * 31 + 127) / 255);  // red, rounded to five bits
    EXPECT_EQ(p & 0x1F, (0xFCu * 31 + 127) / 255);
    ASSERT_EQ(framework_.Destroy(), plat::kOk);
    EXPECT_EQ(framework_.state & kFrameworkModeSet, 0u);
    // The same framework and objects are attached again in the next pass, so they are separated
    // here first.
    framework_.Detach();
  }
}

TEST_F(RenderFrameworkTest, CreateRefusesWhatIsNotAWindow) {
  EXPECT_EQ(framework_.Create(nullptr, nullptr, 0, 0, 0, 0, nullptr, 1, nullptr), plat::E_INVALIDARG);
  EXPECT_EQ(framework_.AttachDeviceObjects(nullptr), plat::E_INVALIDARG);
  plat::Rect r;
  // Without a created device there is no viewport to report.
  EXPECT_EQ(framework_.GetViewportRect(&r), plat::E_FAIL);
}

}  // namespace

// The device objects on a real device: the generated data set's scenery,
// fire frames and registered textures are there after every re-creation.
TEST_F(RenderFrameworkTest, DeviceRecreationRebuildsTexturesAndBitmaps) {
  const char* bin = getenv("SKY_BINARY_DIR");
  // The process id keeps test runs going on at the same time out of each other's folders.
  const std::string folder =
      std::string(bin ? bin : "/tmp") + "/test-scratch/device-objects-" + std::to_string(getpid());
  std::string error;
  ASSERT_FALSE(dataset::GenerateDataSet(folder, &error).empty()) << error;
  const std::string saved = plat::GetCurrentFolder();
  ASSERT_TRUE(plat::SetCurrentFolder(folder));
  // Both names are registered before Create(), so loading them onto the device falls to the device
  // objects.
  ResetTextureSlots();
  ASSERT_EQ(RegisterTextureName("tree.bmp", 0, 0), plat::kOk);
  ASSERT_NE(AcquireTexture("a4r4g4b4.bmp", 0, kTextureFourBitAlpha | kTextureAlpha), nullptr);
  // The frustum and the map follow the device through their hooks.
  static int frustumWidth, frustumHeight, mapRestores, mapReleases;
  // Static, like the counters, because the hooks below are lambdas without captures and can reach
  // only variables of static duration.
  static plat::Surface* mapTarget;
  frustumWidth = frustumHeight = mapRestores = mapReleases = 0;
  gDeviceObjectHooks.rebuildFrustum = [](int w, int h) { frustumWidth = w, frustumHeight = h; };
  gDeviceObjectHooks.restoreMapSurfaces = [](plat::Surface* t) { mapTarget = t, ++mapRestores; };
  gDeviceObjectHooks.releaseMapSurfaces = [] { ++mapReleases; };
  Create();
  EXPECT_EQ(frustumWidth, 320);
  EXPECT_EQ(mapRestores, 1);
  EXPECT_EQ(mapTarget, framework_.backBuffer.get());
  // Checks the whole set in one go: with loaded true each object must exist, with false each must
  // be gone.
  auto everything = [&](bool loaded) {
    for (const char* n : {"tree.bmp", "a4r4g4b4.bmp", "videotex.bmp", "blacktrans.bmp"})
      EXPECT_EQ(GetTextureByName(n) != nullptr, loaded) << n;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(gScenerySourceBitmaps[i].set.texture != nullptr, loaded) << i;
    for (int i = 0; i < kFireBitmapCount; ++i) EXPECT_EQ(gFireBitmaps[i].set.texture != nullptr, loaded) << i;
    EXPECT_EQ(gTerrainVertexBuffer != nullptr, loaded);
    EXPECT_EQ(gTerrainScreenVertexBuffer != nullptr, loaded);
    EXPECT_EQ(gGroundMaterial != nullptr, loaded);
    EXPECT_EQ(gAnimatedTexture != nullptr, loaded);
    EXPECT_EQ(gBackgroundMaterialHandle != 0, loaded);
    EXPECT_EQ(gSharedMaterialHandle != 0, loaded);
    // Only the first four light slots are ever filled; the others must stay empty even while
    // loaded.
    for (int i = 0; i < kSharedLightSlots; ++i) EXPECT_EQ(gLights[i].Exists(), loaded && i < 4) << i;
    // The checks below read through these pointers, so they run only when the objects exist.
    if (!loaded || !gTerrainVertexBuffer || !gTerrainScreenVertexBuffer) return;
    EXPECT_EQ(gTerrainVertexBuffer->Stride(), 48u);
    EXPECT_EQ(gTerrainScreenVertexBuffer->Stride(), 40u);
    EXPECT_EQ(gTerrainVertexBuffer->Count(), kTerrainVertexCount);
    EXPECT_EQ(gTerrainScreenVertexBuffer->Count(), kTerrainVertexCount);

    // Every material handle is live on the current device with its values.
    plat::Device3D& d = *framework_.device;
    plat::D3DMATERIAL m;
    ASSERT_EQ(d.GetMaterial(gBackgroundMaterialHandle, &m), plat::kOk);
    // This is the blue of kBackground: 0.99 * 255 is about 252, or 0xFC.
    EXPECT_FLOAT_EQ(m.diffuse.b, 0.99f);
    EXPECT_EQ(m.rampSize, 1u);
    EXPECT_EQ(framework_.backgroundMaterial, gBackgroundMaterialHandle);
    ASSERT_EQ(d.GetMaterial(gSharedMaterialHandle, &m), plat::kOk);
    EXPECT_FLOAT_EQ(m.power, 40.0f);
    EXPECT_FLOAT_EQ(m.specular.g, 1.0f);
    ASSERT_EQ(d.GetMaterial(gGroundMaterial->handle, &m), plat::kOk);
    EXPECT_FLOAT_EQ(m.diffuse.a, 0.3f);
    EXPECT_EQ(gGroundMaterial->texture, nullptr);
    for (int i = 0; i < kSceneryBitmapCount; ++i) {
      ASSERT_NE(gSceneryMaterials[i], nullptr) << i;
      ASSERT_EQ(d.GetMaterial(gSceneryMaterials[i]->handle, &m), plat::kOk) << i;
      EXPECT_FLOAT_EQ(m.ambient.r, 1.0f);
      // Compares the pointers only, since a scenery entry may have no texture; the fire loop below
      // also demands one.
      EXPECT_EQ(gSceneryMaterials[i]->texture, gScenerySourceBitmaps[i].set.texture) << i;
    }
    for (int i = 0; i < kFireBitmapCount; ++i) {
      ASSERT_NE(gFireMaterials[i], nullptr) << i;
      ASSERT_EQ(d.GetMaterial(gFireMaterials[i]->handle, &m), plat::kOk) << i;
      EXPECT_FLOAT_EQ(m.diffuse.a, 0.2f);
      EXPECT_FLOAT_EQ(m.emissive.g, 1.0f);
      EXPECT_NE(gFireMaterials[i]->texture, nullptr) << i;
      EXPECT_EQ(gFireMaterials[i]->texture, gFireBitmaps[i].set.texture) << i;
    }
    EXPECT_NE(gAnimatedTexture->material.texture, nullptr);  // the data set's anim.bmp
    // Lights 0 and 1 shine (0 dark and inactive until the frame moves it,
    // 1 the sun); 3 holds the sun too but is outside the viewport.
    plat::D3DLIGHT2 l;
    ASSERT_EQ(d.GetLight(0, &l), plat::kOk);
    EXPECT_EQ(l.flags, 0u);
    EXPECT_FLOAT_EQ(l.position.x, -100000.0f);
    ASSERT_EQ(d.GetLight(1, &l), plat::kOk);
    EXPECT_EQ(l.type, plat::D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(l.flags, plat::D3DLIGHT_ACTIVE);
    EXPECT_FLOAT_EQ(l.direction.y, -0.9f);
    // Read through the light object and not by device index, because this light is not in the
    // viewport.
    ASSERT_EQ(gLights[3].GetLight(&l), plat::kOk);
    EXPECT_EQ(l.type, plat::D3DLIGHT_DIRECTIONAL);
    EXPECT_TRUE(gLights[0].InViewport() && gLights[1].InViewport());
    EXPECT_FALSE(gLights[2].InViewport() || gLights[3].InViewport());
  };
  everything(true);
  // The fifth scenery entry has no picture, which is why the loop in the lambda stops at four.
  EXPECT_EQ(gScenerySourceBitmaps[4].set.texture, nullptr);
  EXPECT_EQ(GetTextureByName("a4r4g4b4.bmp")->Layout(), plat::PixelLayout::kArgb4444);
  EXPECT_EQ(gBackBufferWidth, 320);
  EXPECT_EQ(plat::GetCurrentFolder(), folder);  // the fire folder was left again
  ASSERT_EQ(framework_.Resize(200, 100), plat::kOk);
  everything(true);
  EXPECT_EQ(gBackBufferWidth, 200);
  EXPECT_EQ(frustumWidth, 200);
  EXPECT_EQ(frustumHeight, 100);
  // One resize is one release followed by one more restore, so the restores stay one ahead while
  // the device lives.
  EXPECT_EQ(mapReleases, 1);
  EXPECT_EQ(mapRestores, 2);
  // Calls the hooks directly, without the framework, to show that release and create undo each
  // other on an unchanged device.
  objects_.OnRelease();
  everything(false);
  EXPECT_EQ(FindTextureSlot("videotex.bmp"), 3);  // names stay registered
  ASSERT_EQ(objects_.OnCreate(&framework_), plat::kOk);
  everything(true);
  framework_.Destroy();
  everything(false);
  // The hooks are global and would stay in place for later tests; they are reset only after
  // Destroy(), which still runs the release.
  gDeviceObjectHooks = DeviceObjectHooks{};
  // Leaves the data folder before it is deleted below.
  plat::SetCurrentFolder(saved);
  while (gUsedTextureSlotCount > 0) ReleaseTextureSlot(gUsedTextureSlots[0]);
  std::filesystem::remove_all(folder);
}
