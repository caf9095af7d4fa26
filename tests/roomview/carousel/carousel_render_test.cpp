// The carousel's frame drawn on a real device from the data set's pictures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "dataset/carousel_pictures.h"
#include "dataset/file_writers.h"
#include "dataset/textures.h"
#include "frame/input_state.h"
#include "frame/texture_registry.h"
#include "platform/sys/paths.h"
#include "roomview/picture_carousel.h"
#include "roomview/room_viewer.h"
#include "tests/world/offscreen_framework.h"
#include "world/camera.h"
#include "world/camera_transition.h"
#include "world/frame_clock.h"
#include "world/scene_world.h"

namespace {

namespace fs = std::filesystem;

class CarouselRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    while (gUsedTextureSlotCount > 0) ReleaseTextureSlot(gUsedTextureSlots[0]);
    ResetTextureSlots();
    data_ = fs::temp_directory_path() / ("carousel_" + std::to_string(getpid()));
    fs::remove_all(data_);
    fs::create_directories(data_ / "carousel");
    ASSERT_TRUE(dataset::WriteBytes((data_ / "videotex.bmp").string(),
                                    dataset::EncodeBitmap24(dataset::VideoCard(256))));
    for (int n = 0; n < dataset::kCarouselHouses; ++n)
      ASSERT_TRUE(dataset::WriteBytes((data_ / "carousel" / ("house" + std::to_string(n) + ".bmp")).string(),
                                      dataset::EncodeBitmap24(dataset::CarouselPicture(n))));
    ASSERT_TRUE(dataset::WriteBytes((data_ / "carousel" / "buttons.bmp").string(),
                                    dataset::EncodeBitmap24(dataset::CarouselButtons())));
    ASSERT_TRUE(plat::SetCurrentFolder(data_.string()));
    ASSERT_TRUE(off_.Open("CarouselRenderTestClass", 320, 240));
    gFramework = &off_.framework;
    savedCamera_ = std::move(gCamera);
    gCamera = std::make_unique<Camera>();
    gCamera->yaw = 0;  // looking along +z, as the view matrix below
    gInput = InputState{};
  }
  void TearDown() override {
    gPictureCarousel.reset();
    gCamera = std::move(savedCamera_);
    gFramework = nullptr;
    off_.Close();
    fs::remove_all(data_);
  }
  fs::path data_;
  OffscreenFramework off_;
  std::unique_ptr<Camera> savedCamera_;
};

TEST_F(CarouselRenderTest, HouseZeroDrawsThePicturesAndAPickLoadsTheHouse) {
  gPictureCarousel = MakePictureCarousel();
  ASSERT_NE(gPictureCarousel, nullptr);
  PictureCarousel& c = *gPictureCarousel;
  EXPECT_EQ(c.pictureCount, dataset::kCarouselHouses);
  ASSERT_NE(c.buttonTexture, nullptr);
  plat::Device3D& d = *off_.Device();
  gHouseNumber = 0;
  gLastHouseNumber = 0;
  gFrameTimer.deltaSeconds = 0.02f;
  auto frame = [&] {
    ASSERT_EQ(d.BeginScene(), plat::kOk);
    d.Clear(0, nullptr, plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f);
    d.SetTransform(plat::D3DTRANSFORMSTATE_VIEW, MakeViewMatrix({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0));
    gRoomViewer.RenderHouse(&d, 0, 0, 0);
    ASSERT_EQ(d.EndScene(), plat::kOk);
  };
  gInput.mouseX = 160, gInput.mouseY = 120;
  frame();
  ASSERT_NE(c.slotTextures[0], nullptr);
  // Picture 0 (sky over green hills, rows 96 to 144) faces the eye in the
  // middle, the right way up.
  const uint32_t sky = off_.BackPixel(160, 100), land = off_.BackPixel(160, 126);
  EXPECT_GT(sky & 0xFF, (sky >> 16) & 0xFF);          // blue over red
  EXPECT_GT((land >> 8) & 0xFF, (land >> 16) & 0xFF);  // green over red
  EXPECT_EQ(gHouseNumber, 0);
  // Scroll to picture 2 and click it: house 2 is asked for.
  c.scroll = c.scrollTarget = 2.5f * c.pitch;
  gInput.leftButtonReleased = 1;
  frame();
  EXPECT_EQ(gHouseNumber, 2);
  gHouseNumber = 2;
}

// The picture under the mouse is tinted blue: the same pixels, drawn with
// the mouse over it and with the mouse beside the strip, differ in blue only.
// Drawn as the map-object pass draws a house (its grey ambient light) while
// the sun shines from behind the eye.
TEST_F(CarouselRenderTest, TheHoveredPictureIsTintedBlue) {
  gPictureCarousel = MakePictureCarousel();
  ASSERT_NE(gPictureCarousel, nullptr);
  PictureCarousel& c = *gPictureCarousel;
  plat::Device3D& d = *off_.Device();
  gHouseNumber = 0;
  gLastHouseNumber = 0;
  gFrameTimer.deltaSeconds = 0.02f;
  const float savedFov = gFieldOfView;
  gFieldOfView = 1.5707964f;
  auto frame = [&](int mx, int my) {
    gInput.mouseX = mx, gInput.mouseY = my;
    ASSERT_EQ(d.BeginScene(), plat::kOk);
    d.Clear(0, nullptr, plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f);
    d.SetTransform(plat::D3DTRANSFORMSTATE_VIEW, MakeViewMatrix({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0));
    d.SetLightState(plat::D3DLIGHTSTATE_AMBIENT, 0x6E6E6E6E);
    plat::D3DLIGHT2 sun;
    sun.type = plat::D3DLIGHT_DIRECTIONAL;
    sun.color = {1, 1, 1, 1};
    sun.direction = {0, 0, 1};
    sun.flags = plat::D3DLIGHT_ACTIVE | plat::D3DLIGHT_NO_SPECULAR;
    d.SetLight(1, sun);
    gRoomViewer.RenderHouse(&d, 0, 0, 0);
    sun.flags = 0;
    d.SetLight(1, sun);
    ASSERT_EQ(d.EndScene(), plat::kOk);
  };
  // 320 x 240 at distance 3 with a 90-degree view: a = 3 (mx - 160) / 160;
  // picture 1 spans a from 0.6 to 1.8, its middle at mx 224.
  frame(224, 120);
  ASSERT_EQ(c.hoveredSlot, 1);
  std::vector<uint32_t> hovered;
  for (int y = 105; y <= 135; y += 10)
    for (int x = 200; x <= 250; x += 10) hovered.push_back(off_.BackPixel(x, y));
  frame(224, 20);  // above the strip: nothing hovered
  ASSERT_NE(c.hoveredSlot, 1);
  int bluer = 0;
  size_t k = 0;
  for (int y = 105; y <= 135; y += 10)
    for (int x = 200; x <= 250; x += 10, ++k) {
      const uint32_t plain = off_.BackPixel(x, y), hot = hovered[k];
      SCOPED_TRACE(testing::Message() << x << "," << y << std::hex << " plain " << plain << " hot " << hot);
      EXPECT_EQ(hot >> 8 & 0xFFFF, plain >> 8 & 0xFFFF);  // red and green as they were
      EXPECT_GE(hot & 0xFF, plain & 0xFF);
      if ((hot & 0xFF) >= (plain & 0xFF) + 12) ++bluer;
    }
  EXPECT_GE(bluer, static_cast<int>(k) * 3 / 4);
  gFieldOfView = savedFov;
}

TEST_F(CarouselRenderTest, TheSmallRowMovesTheEyeSwitchesTheMapAndLeaves) {
  gPictureCarousel = MakePictureCarousel();
  ASSERT_NE(gPictureCarousel, nullptr);
  PictureCarousel& c = *gPictureCarousel;
  plat::Device3D& d = *off_.Device();
  const float savedFov = gFieldOfView;
  gFieldOfView = 1.5707964f;
  CameraTransition transition;
  CameraTransition* savedTransition = gTransition;
  gTransition = &transition;
  // 320 x 240: at distance 2 the row spans a' from 1.36 to 2 along the
  // bottom (b' below -1.34), a' = 2 (mx - 160) / 160.
  auto over = [&](int i) {
    gInput.mouseX = static_cast<int>(160 + (1.36f + (static_cast<float>(i) + 0.5f) * 0.16f) * 80);
    gInput.mouseY = 235;
  };
  float eye = 1.2f;
  int map = 1;
  gFrameTimer.deltaSeconds = 0.5f;
  ASSERT_EQ(d.BeginScene(), plat::kOk);
  over(0);
  gInput.leftButtonDown = 1;
  c.DrawSmall(&d, &eye, &map);
  EXPECT_FLOAT_EQ(eye, 1.45f);
  EXPECT_FLOAT_EQ(c.smallButtonLift[0], 0.1f);
  for (int i = 0; i < 4; ++i) c.DrawSmall(&d, &eye, &map);
  EXPECT_FLOAT_EQ(eye, 1.8f);  // not above
  over(1);
  for (int i = 0; i < 8; ++i) c.DrawSmall(&d, &eye, &map);
  EXPECT_FLOAT_EQ(eye, 0.1f);  // not below
  gInput.leftButtonDown = 0;
  over(2);
  for (int expected : {0, 1}) {
    gInput.leftButtonReleased = 1;
    c.DrawSmall(&d, &eye, &map);
    EXPECT_EQ(map, expected);
    EXPECT_EQ(gInput.leftButtonReleased, 0);
  }
  EXPECT_EQ(transition.kinds, 0);
  over(3);
  gInput.leftButtonReleased = 1;
  c.DrawSmall(&d, &eye, &map);
  EXPECT_EQ(transition.kinds, 2);  // the leave button cross-fades as it closes
  // A click away from the row is left for the others.
  gInput.mouseX = 160, gInput.mouseY = 120;
  gInput.leftButtonReleased = 1;
  c.DrawSmall(&d, &eye, &map);
  EXPECT_EQ(gInput.leftButtonReleased, 1);
  EXPECT_EQ(map, 1);
  ASSERT_EQ(d.EndScene(), plat::kOk);
  gTransition = savedTransition;
  gFieldOfView = savedFov;
}

}  // namespace
