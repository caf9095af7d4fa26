// Draws through the device and checks the pixels OpenGL produced.
#include "platform/gfx/device.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gfx/display_driver.h"
#include "platform/gfx/gfx_local.h"
#include "platform/gfx/surface.h"
#include "tests/platform/gfx/device_fixture.h"

namespace plat {
namespace {

TEST_F(DeviceTest, ClearsReadBackExactlyIn565And8888) {
  struct Case { PixelLayout layout; uint32_t red, blue, grey; };
  // The greys are the same colour in both layouts: 0x8410 holds 16, 32, 16 in its 5, 6 and 5 bits,
  // and repeating the top bits widens these to 132, 130, 132, which is 0x848284.
  for (Case c : {Case{PixelLayout::kRgb565, 0xF800, 0x001F, 0x8410},
                 Case{PixelLayout::kXrgb8888, 0xFF0000, 0x0000FF, 0x848284}}) {
    SCOPED_TRACE(static_cast<int>(c.layout));
    // The second pass still holds the first one's objects. The device goes first because it was
    // created on the target.
    device_.reset();
    target_.reset();
    MakeDevice(c.layout, false);
    // Left, top, right, bottom, with the right and bottom edges left out: the box fills x 8..23
    // and y 4..11. The pixels tested below sit on both sides of those edges.
    const Rect box{8, 4, 24, 12};
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f), kOk);
    ASSERT_EQ(device_->Clear(1, &box, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f), kOk);
    // The top byte of an 8888 pixel is not part of the colour, so it is dropped before comparing.
    const uint32_t mask = c.layout == PixelLayout::kRgb565 ? 0xFFFF : 0xFFFFFF;
    EXPECT_EQ(Pixel(*target_, 0, 0) & mask, c.red);
    EXPECT_EQ(Pixel(*target_, 8, 4) & mask, c.blue);
    EXPECT_EQ(Pixel(*target_, 23, 11) & mask, c.blue);
    EXPECT_EQ(Pixel(*target_, 24, 11) & mask, c.red);
    EXPECT_EQ(Pixel(*target_, 8, 12) & mask, c.red);
    EXPECT_EQ(Pixel(*target_, kW - 1, kH - 1) & mask, c.red);

    // Writes through a lock reach the GPU copy, and the frame keeps its
    // pixels after being shown.
    LockedRect lr;
    ASSERT_EQ(target_->Lock(nullptr, &lr), kOk);
    std::memcpy(lr.bits + 40 * lr.pitch + 50 * BytesPerPixel(c.layout), &c.grey, BytesPerPixel(c.layout));
    ASSERT_EQ(target_->Unlock(), kOk);
    SurfaceDesc pd;
    pd.flags = DDSD_CAPS;
    pd.caps = DDSCAPS_PRIMARYSURFACE;
    ASSERT_EQ(driver_->CreateSurface(pd, &primary_), kOk);
    ASSERT_EQ(primary_->Blt(nullptr, target_.get(), nullptr), kOk);
    // Before the lock (50, 40) was red, as it lies outside the box. The blue pixel shows that the
    // upload kept what the GPU had drawn elsewhere.
    EXPECT_EQ(Pixel(*target_, 50, 40) & mask, c.grey);
    EXPECT_EQ(Pixel(*target_, 9, 5) & mask, c.blue);
    primary_.reset();
  }
}

// The target is red in rows 0..7 and green below. Rows 0..27 are copied to rows 10..37 without
// scaling, so each row moves down by 10: red lands on 10..17, green on 18..37, and the screen rows
// outside the destination must be black.
TEST_F(DeviceTest, ShowingAFramePutsItAtTheDestinationWithBlackBars) {
  MakeDevice(PixelLayout::kXrgb8888, false);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f), kOk);
  const Rect top{0, 0, kW, 8};
  ASSERT_EQ(device_->Clear(1, &top, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f), kOk);
  SurfaceDesc pd;
  pd.flags = DDSD_CAPS;
  pd.caps = DDSCAPS_PRIMARYSURFACE;
  ASSERT_EQ(driver_->CreateSurface(pd, &primary_), kOk);
  // Capture is on before the Blt, because ReadPresented below fetches the frame which that Blt
  // shows.
  driver_->Gl()->SetCapture(true);
  // A letterboxed copy: the window sits at the screen's corner.
  const Rect src{0, 0, kW, 28};
  const Rect dst{0, 10, kW, 38};
  ASSERT_EQ(primary_->Blt(&dst, target_.get(), &src), kOk);
  std::vector<uint32_t> shown;
  int w = 0, h = 0;
  ASSERT_TRUE(driver_->Gl()->ReadPresented(shown, w, h));
  ASSERT_EQ(w, kW);
  ASSERT_EQ(h, kH);
  // The captured pixels are row by row from the top, so (5, 10) is element 10 * 64 + 5 = 645.
  auto at = [&](int x, int y) { return shown[static_cast<size_t>(y) * w + x] & 0xFFFFFF; };
  EXPECT_EQ(at(5, 9), 0x000000u);
  EXPECT_EQ(at(5, 10), 0xFF0000u);  // the frame's top row lands on row 10
  EXPECT_EQ(at(5, 17), 0xFF0000u);
  EXPECT_EQ(at(5, 18), 0x00FF00u);
  EXPECT_EQ(at(60, 37), 0x00FF00u);
  EXPECT_EQ(at(60, 38), 0x000000u);
  EXPECT_EQ(at(60, kH - 1), 0x000000u);
}

// Builds an untransformed vertex that brings its own colour; the remaining fields are zero.
LVertex L(float x, float y, float z, uint32_t color) {
  return LVertex{x, y, z, 0, color, 0, 0, 0};
}

// A perspective projection of the classic left-handed kind: near 1, far 10.
Matrix4 Perspective() {
  // q is far / (far - near). The matrix gives z' = q * z - q and w = z, so the depth after
  // division is q * (1 - 1/z): 0 at z = 1 and 1 at z = 10. The x and y scales are not set here and
  // rely on Matrix4 starting as the identity.
  const float q = 10.0f / 9.0f;
  Matrix4 p;
  p.m[2][2] = q;
  p.m[2][3] = 1.0f;
  p.m[3][2] = -q;
  p.m[3][3] = 0.0f;
  return p;
}

// Draws three triangles whose pixel positions are worked out by hand, so a transposed matrix, a
// flipped axis, a wrong winding or a wrong depth range each moves or recolours at least one tested
// pixel. The last part repeats the first two draws with the culling reversed.
TEST_F(DeviceTest, TrianglePinsMatricesDepthAndWinding) {
  MakeDevice(PixelLayout::kXrgb8888, true);
  Viewport2 vp;
  vp.width = kW;
  vp.height = kH;
  // This gives clipY 0.75 and clipHeight 1.5, so 48 rows cover 1.5 units and 64 columns cover 2:
  // 32 pixels per unit both ways.
  vp.clipY = static_cast<float>(kH) / kW;  // the framework's aspect-correct clip volume
  vp.clipHeight = 2.0f * vp.clipY;
  ASSERT_EQ(device_->SetViewport(vp), kOk);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f), kOk);
  ASSERT_EQ(device_->SetTransform(D3DTRANSFORMSTATE_PROJECTION, Perspective()), kOk);
  Matrix4 world;
  world.m[3][0] = 0.5f;  // row-vector translation: the fourth row moves x
  ASSERT_EQ(device_->SetTransform(D3DTRANSFORMSTATE_WORLD, world), kOk);
  ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 0), kOk);
  ASSERT_EQ(device_->BeginScene(), kOk);

  // At z = 2 the projection halves x and y. Top-left, top-right, bottom-left
  // is clockwise on screen: the front face, drawn under the default culling.
  const float s = vp.clipY;  // y units per half-height
  // For the left edge, x = -1.5 moves to -1 and halves to -0.5, which is pixel 16. For the top
  // edge, 1.2s halves to 0.6s = 0.45, and (0.75 - 0.45) * 32 gives 9.6.
  const LVertex front[3] = {L(-1.5f, 1.2f * s, 2, 0xFFFF0000u), L(0.5f, 1.2f * s, 2, 0xFFFF0000u),
                            L(-1.5f, -0.8f * s, 2, 0xFFFF0000u)};
  ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, front, 3), kOk);
  // The same corners counter-clockwise are culled.
  const LVertex back[3] = {L(-1.5f, 1.2f * s, 2, 0xFF00FF00u), L(-1.5f, -0.8f * s, 2, 0xFF00FF00u),
                           L(0.5f, 1.2f * s, 2, 0xFF00FF00u)};
  ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, back, 3), kOk);
  // A larger triangle behind it (z = 5) is hidden where they overlap.
  const LVertex behind[3] = {L(-8, 8 * s, 5, 0xFF0000FFu), L(8, 8 * s, 5, 0xFF0000FFu),
                             L(-8, -8 * s, 5, 0xFF0000FFu)};
  // It is drawn last on purpose: only the depth test can keep it from painting over the red
  // triangle.
  ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, behind, 3), kOk);
  ASSERT_EQ(device_->EndScene(), kOk);

  // The front triangle after the 0.5 shift spans x -0.5..0.5 and y 0.6s..-0.4s
  // of the clip volume: pixels 16..48 across and 9.6..33.6 down.
  EXPECT_EQ(Rgb(18, 11), 0xFF0000u);  // near the right-angle corner
  EXPECT_EQ(Rgb(45, 11), 0xFF0000u);  // near the top-right corner
  EXPECT_EQ(Rgb(18, 31), 0xFF0000u);  // near the bottom-left corner
  // At x = 36 the red triangle's slanted edge is at y = 18.6 and the blue one's at 23.4, so y = 20
  // lies between the two.
  EXPECT_EQ(Rgb(36, 20), 0x0000FFu);  // across the diagonal: the far triangle
  EXPECT_EQ(Rgb(13, 11), 0x0000FFu);  // left of it: only there without the shift
  EXPECT_EQ(Rgb(18, 8), 0x0000FFu);   // above it
  EXPECT_EQ(Rgb(62, 46), 0x000000u);  // outside the far triangle too
  // Depth runs 0..1: z = 2 between near 1 and far 10 stores q * (1 - 1/2).
  const uint32_t z = Pixel(*zbuffer_, 20, 12);
  // The expected value is 0.5556, about 36408 of 65535, with two steps of the 16-bit buffer
  // allowed for rounding.
  EXPECT_NEAR(z / 65535.0, (10.0 / 9.0) * 0.5, 2.0 / 65535);

  // With culling of clockwise faces the front one goes and the back one shows.
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f), kOk);
  ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW), kOk);
  ASSERT_EQ(device_->BeginScene(), kOk);
  ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, front, 3), kOk);
  ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, back, 3), kOk);
  ASSERT_EQ(device_->EndScene(), kOk);
  EXPECT_EQ(Rgb(18, 11), 0x00FF00u);
}

TEST_F(DeviceTest, DepthStatesDecideWhichOfTwoOverlappingQuadsShows) {
  MakeDevice(PixelLayout::kXrgb8888, true);
  // The corners are in pixels and run clockwise from the top left, so a fan of the four covers the
  // whole target and passes the default culling.
  auto quad = [](float z, uint32_t colour, TLVertex* v) {
    const float xy[4][2] = {{0, 0}, {kW, 0}, {kW, kH}, {0, kH}};
    for (int i = 0; i < 4; ++i) v[i] = TLVertex{xy[i][0], xy[i][1], z, 1, colour, 0, 0, 0};
  };
  TLVertex nearQuad[4], farQuad[4];
  quad(0.25f, 0xFFFF0000u, nearQuad);
  quad(0.75f, 0xFF0000FFu, farQuad);
  struct Case { uint32_t zEnable, zWrite, zFunc; float clearZ; uint32_t expect; };
  // The near quad (0.25) is drawn first, then the far one (0.75). With writes on, LESSEQUAL
  // rejects 0.75 against the stored 0.25 and red stays. With writes off the buffer still holds
  // 1.0, so blue passes. GREATER starts from 0.0 and accepts 0.25, then 0.75. NEVER leaves the
  // cleared black, and with the depth test disabled the later quad wins.
  for (Case c : {Case{1, 1, D3DCMP_LESSEQUAL, 1.0f, 0xFF0000}, Case{1, 0, D3DCMP_LESSEQUAL, 1.0f, 0x0000FF},
                 Case{1, 1, D3DCMP_GREATER, 0.0f, 0x0000FF}, Case{1, 1, D3DCMP_ALWAYS, 1.0f, 0x0000FF},
                 Case{1, 1, D3DCMP_NEVER, 1.0f, 0x000000}, Case{0, 1, D3DCMP_LESSEQUAL, 1.0f, 0x0000FF}}) {
    SCOPED_TRACE(c.zFunc * 10 + c.zWrite);
    ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_ZENABLE, c.zEnable), kOk);
    ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, c.zWrite), kOk);
    ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_ZFUNC, c.zFunc), kOk);
    // The clear must write depth even when ZWRITEENABLE is 0: in the second case a leftover 0.25
    // from the first would reject the blue quad.
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, c.clearZ), kOk);
    ASSERT_EQ(device_->BeginScene(), kOk);
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, nearQuad, 4), kOk);
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, farQuad, 4), kOk);
    ASSERT_EQ(device_->EndScene(), kOk);
    EXPECT_EQ(Rgb(kW / 2, kH / 2), c.expect);
  }
  uint32_t v = 0;
  // The state still has the value set by the last case of the loop.
  EXPECT_EQ(device_->GetRenderState(D3DRENDERSTATE_ZFUNC, &v), kOk);
  EXPECT_EQ(v, D3DCMP_LESSEQUAL);
  // Valid states are below kRenderStateCount, so the count itself is the first one to be refused.
  EXPECT_EQ(device_->SetRenderState(kRenderStateCount, 0), DDERR_INVALIDPARAMS);
}

TEST_F(DeviceTest, ColourStatesSpecularBlendingAndFlatShading) {
  MakeDevice(PixelLayout::kXrgb8888, false);
  auto quad = [](uint32_t diffuse, uint32_t specular, TLVertex* v) {
    const float xy[4][2] = {{0, 0}, {kW, 0}, {kW, kH}, {0, kH}};
    for (int i = 0; i < 4; ++i) v[i] = TLVertex{xy[i][0], xy[i][1], 0.5f, 1, diffuse, specular, 0, 0};
  };
  auto draw = [this](const TLVertex* v) {
    ASSERT_EQ(device_->BeginScene(), kOk);
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, v, 4), kOk);
    ASSERT_EQ(device_->EndScene(), kOk);
  };
  TLVertex lit[4];
  // Each channel should give 0x40 + 0x20 = 0x60 with specular on and 0x40 with it off.
  quad(0xFF404040u, 0xFF202020u, lit);
  ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 1), kOk);
  draw(lit);
  EXPECT_EQ(Rgb(5, 5), 0x606060u);  // specular adds
  ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 0), kOk);
  draw(lit);
  EXPECT_EQ(Rgb(5, 5), 0x404040u);

  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f), kOk);
  TLVertex half[4];
  // Alpha 0x80 is 128/255, about 0.502. Red over blue therefore gives 255 * 0.502 = 128 of red and
  // 255 * 0.498 = 127 of blue; one step either way is allowed for rounding.
  quad(0x80FF0000u, 0, half);
  ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1), kOk);
  ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA), kOk);
  ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA), kOk);
  draw(half);
  const uint32_t mixed = Rgb(5, 5);
  EXPECT_NEAR(static_cast<int>(mixed >> 16), 0x80, 1);
  EXPECT_NEAR(static_cast<int>(mixed & 0xFF), 0x7F, 1);
  // Blending goes off again so that the triangles below replace what is there.
  ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0), kOk);

  // Flat shading takes the first vertex's colour for the whole triangle.
  const TLVertex tri[3] = {{0, 0, 0.5f, 1, 0xFF00FF00u, 0, 0, 0},
                           {2.0f * kW, 0, 0.5f, 1, 0xFFFF0000u, 0, 0, 0},
                           {0, 2.0f * kH, 0.5f, 1, 0xFFFF0000u, 0, 0, 0}};
  // Mode 1 is flat and 2 is Gouraud. The triangle is twice the target's size, so its long edge
  // just touches the bottom right corner. At (61, 45) the green vertex has a weight of only about
  // 5%, so smooth shading is almost red there while flat shading is pure green.
  for (auto [mode, green] : {std::pair{1u, true}, {2u, false}}) {
    ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_SHADEMODE, mode), kOk);
    ASSERT_EQ(device_->BeginScene(), kOk);
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, tri, 3), kOk);
    ASSERT_EQ(device_->EndScene(), kOk);
    EXPECT_EQ(Rgb(kW - 3, kH - 3) == 0x00FF00u, green) << mode;
  }
}

TEST_F(DeviceTest, ScreenRecordsLandOnTheirPixels) {
  MakeDevice(PixelLayout::kRgb565, true);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f), kOk);
  ASSERT_EQ(device_->BeginScene(), kOk);
  // A quad covering pixels 10..19 across and 30..39 down, from an index list.
  const TLVertex quad[4] = {{10, 30, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0},
                            {20, 30, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0},
                            {20, 40, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0},
                            {10, 40, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0}};
  // Two triangles that share the diagonal from corner 0 to corner 2.
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, quad, 4, indices, 6), kOk);
  // Four vertices allow indices 0..3, so a single 4 makes the whole call fail and nothing is drawn
  // or counted.
  const uint16_t bad[3] = {0, 1, 4};
  EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, quad, 4, bad, 3),
            DDERR_INVALIDPARAMS);
  ASSERT_EQ(device_->EndScene(), kOk);
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, quad, 3),
            D3DERR_SCENE_NOT_IN_SCENE);
  // Only the draw that was carried out counts, with its two triangles.
  EXPECT_EQ(device_->Counters().calls, 1u);
  EXPECT_EQ(device_->Counters().primitives, 2u);
  ASSERT_EQ(device_->BeginScene(), kOk);
  ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, quad, 4), kOk);
  ASSERT_EQ(device_->EndScene(), kOk);
  // The counters add up across scenes until ResetCounters: the fan of four vertices brings two
  // more triangles.
  EXPECT_EQ(device_->Counters().calls, 2u);
  EXPECT_EQ(device_->Counters().primitives, 4u);
  device_->ResetCounters();
  EXPECT_EQ(device_->Counters().calls, 0u);
  // The first two points are opposite corners just inside the quad, and the last four lie one
  // pixel outside each side. An offset of one pixel in any direction would fail at least one of
  // them.
  for (auto [x, y, lit] : {std::tuple{10, 30, true}, {19, 39, true}, {15, 35, true},
                           {9, 35, false}, {20, 35, false}, {15, 29, false}, {15, 40, false}})
    EXPECT_EQ(Pixel(*target_, x, y), lit ? 0xFFFFu : 0u) << x << "," << y;
}

TEST_F(DeviceTest, LostSurfacesStopDrawsAndCopiesUntilRestored) {
  MakeDevice(PixelLayout::kXrgb8888, true);
  SurfaceDesc pd;
  pd.flags = DDSD_CAPS;
  pd.caps = DDSCAPS_PRIMARYSURFACE;
  ASSERT_EQ(driver_->CreateSurface(pd, &primary_), kOk);
  // Marks the target as well as the primary, so clearing, starting a scene and copying must all
  // report the loss. BeginScene fails here, so no EndScene follows.
  driver_->MarkSurfacesLost();
  EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f), DDERR_SURFACELOST);
  EXPECT_EQ(device_->BeginScene(), DDERR_SURFACELOST);
  EXPECT_EQ(primary_->Blt(nullptr, target_.get(), nullptr), DDERR_SURFACELOST);
  ASSERT_EQ(driver_->RestoreAllSurfaces(), kOk);
  // The target is filled anew before it is read, so the test does not depend on what restoring
  // leaves in it.
  EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456u, 1.0f), kOk);
  EXPECT_EQ(primary_->Blt(nullptr, target_.get(), nullptr), kOk);
  EXPECT_EQ(Rgb(1, 1), 0x123456u);
  EXPECT_GT(driver_->AvailableVideoMemory(), 0u);
  EXPECT_GE(driver_->TotalVideoMemory(), driver_->AvailableVideoMemory());
}

}  // namespace
}  // namespace plat
