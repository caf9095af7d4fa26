// Textures through the device: formats, mip chains, sampling, colour keys,
// the alpha test and two stages, checked on the pixels OpenGL produced.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/surface.h"
#include "tests/platform/gfx/device_fixture.h"

namespace plat {
namespace {

class TextureTest : public DeviceTest {
 protected:
  std::unique_ptr<Surface> MakeTexture(PixelLayout layout, uint32_t w, uint32_t h,
                                       uint32_t levels = 1) {
    SurfaceDesc d;
    d.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.caps = DDSCAPS_TEXTURE;
    if (levels > 1) {
      d.flags |= DDSD_MIPMAPCOUNT;
      d.caps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
      d.mipMapCount = levels;
    }
    d.width = w;
    d.height = h;
    d.pixelFormat = PixelFormatOf(layout);
    std::unique_ptr<Surface> s;
    EXPECT_EQ(driver_->CreateSurface(d, &s), kOk);
    return s;
  }
  // Fills a surface from a function of the texel position.
  template <typename F>
  void Fill(Surface& s, F texel) {
    LockedRect lr;
    ASSERT_EQ(s.Lock(nullptr, &lr), kOk);
    const uint32_t bpp = BytesPerPixel(s.Layout());
    for (uint32_t y = 0; y < s.Height(); ++y)
      for (uint32_t x = 0; x < s.Width(); ++x) {
        const uint32_t v = texel(x, y);
        std::memcpy(lr.bits + y * lr.pitch + x * bpp, &v, bpp);
      }
    ASSERT_EQ(s.Unlock(), kOk);
  }
  // A screen quad from (x0, y0) to (x1, y1) with texture coordinates 0..1.
  void DrawQuad(float x0, float y0, float x1, float y1, uint32_t diffuse = 0xFFFFFFFFu) {
    const TLVertex v[4] = {{x0, y0, 0.5f, 1, diffuse, 0, 0, 0}, {x1, y0, 0.5f, 1, diffuse, 0, 1, 0},
                           {x1, y1, 0.5f, 1, diffuse, 0, 1, 1}, {x0, y1, 0.5f, 1, diffuse, 0, 0, 1}};
    ASSERT_EQ(device_->BeginScene(), kOk);
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, v, 4), kOk);
    ASSERT_EQ(device_->EndScene(), kOk);
  }
  void ClearTo(uint32_t color) {
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f), kOk);
  }
};

TEST_F(TextureTest, FormatsCapsAndMipChains) {
  MakeDevice(PixelLayout::kXrgb8888, false);
  std::vector<PixelFormat> formats;
  ASSERT_EQ(device_->EnumTextureFormats(formats), kOk);
  ASSERT_EQ(formats.size(), 4u);
  EXPECT_EQ(formats[0].gMask, 0x07E0u);
  EXPECT_EQ(formats[0].aMask, 0u);
  EXPECT_EQ(formats[1].aMask, 0x8000u);
  EXPECT_EQ(formats[2].aMask, 0xF000u);
  EXPECT_EQ(formats[3].rgbBitCount, 32u);
  EXPECT_EQ(formats[3].aMask, 0xFF000000u);
  DeviceDesc hw, emu;
  ASSERT_EQ(device_->GetCaps(&hw, &emu), kOk);
  const DeviceDesc& d = hw.flags ? hw : emu;
  EXPECT_GE(d.maxTextureWidth, 256u);
  EXPECT_EQ(d.textureCaps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY), 0u);

  // A chain of 8 x 4 in three levels: 8 x 4, 4 x 2, 2 x 1, then nothing.
  auto tex = MakeTexture(PixelLayout::kRgb565, 8, 4, 3);
  ASSERT_TRUE(tex);
  Surface* level = tex.get();
  const uint32_t sizes[3][2] = {{8, 4}, {4, 2}, {2, 1}};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->Width(), sizes[i][0]);
    EXPECT_EQ(level->Height(), sizes[i][1]);
    EXPECT_EQ(level->MipLevel(), static_cast<uint32_t>(i));
    EXPECT_EQ(level->TopLevel(), tex.get());
    Surface* next = nullptr;
    const HResult hr = level->GetAttachedSurface(DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, &next);
    EXPECT_EQ(hr, i < 2 ? kOk : DDERR_NOTFOUND);
    level = next;
  }

  // More levels than the sides allow, depth formats and plain surfaces as
  // textures are refused.
  SurfaceDesc bad;
  bad.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_MIPMAPCOUNT;
  bad.caps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
  bad.width = 8;
  bad.height = 4;
  bad.mipMapCount = 5;
  std::unique_ptr<Surface> s;
  EXPECT_EQ(driver_->CreateSurface(bad, &s), DDERR_INVALIDPARAMS);
  bad.mipMapCount = 4;
  EXPECT_EQ(driver_->CreateSurface(bad, &s), kOk);
  EXPECT_EQ(device_->SetTexture(0, target_.get()), DDERR_INVALIDPARAMS);
  EXPECT_EQ(device_->SetTexture(kMaxTextureStages, tex.get()), DDERR_INVALIDPARAMS);
}

TEST_F(TextureTest, TexelsAreSampledModulatedAndFollowLaterWrites) {
  MakeDevice(PixelLayout::kXrgb8888, false);
  // A texture made without the driver reaches the GPU when first bound.
  SurfaceDesc d;
  d.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  d.caps = DDSCAPS_TEXTURE;
  d.width = d.height = 2;
  d.pixelFormat = PixelFormatOf(PixelLayout::kRgb565);
  std::unique_ptr<Surface> tex;
  ASSERT_EQ(Surface::Create(d, &tex), kOk);
  const uint16_t texels[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};  // red green / blue white
  Fill(*tex, [&](uint32_t x, uint32_t y) { return texels[y * 2 + x]; });
  ASSERT_EQ(device_->SetTexture(0, tex.get()), kOk);
  DrawQuad(0, 0, kW, kH);
  EXPECT_EQ(Rgb(5, 5), 0xFF0000u);
  EXPECT_EQ(Rgb(kW - 5, 5), 0x00FF00u);
  EXPECT_EQ(Rgb(5, kH - 5), 0x0000FFu);
  EXPECT_EQ(Rgb(kW - 5, kH - 5), 0xFFFFFFu);

  // Modulate with the vertex colour, then a write through a lock shows.
  DrawQuad(0, 0, kW, kH, 0xFF808080u);
  EXPECT_NEAR(static_cast<int>(Rgb(kW - 5, kH - 5) & 0xFF), 0x80, 1);
  EXPECT_EQ(Rgb(5, 5) & 0xFFFF, 0u);
  Fill(*tex, [](uint32_t, uint32_t) { return 0x07E0u; });
  DrawQuad(0, 0, kW, kH);
  EXPECT_EQ(Rgb(5, 5), 0x00FF00u);

  // A texture that goes away leaves its stage empty, not dangling.
  auto gone = MakeTexture(PixelLayout::kRgb565, 2, 2);
  ASSERT_EQ(device_->SetTexture(1, gone.get()), kOk);
  gone.reset();
  Surface* bound = nullptr;
  ASSERT_EQ(device_->GetTexture(1, &bound), kOk);
  EXPECT_EQ(bound, nullptr);

  // Unbound, the quad takes the vertex colour alone.
  ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0), kOk);
  DrawQuad(0, 0, kW, kH, 0xFF123456u);
  EXPECT_EQ(Rgb(5, 5), 0x123456u);
}

TEST_F(TextureTest, ColourKeyAndAlphaTestLeaveTexelsOut) {
  MakeDevice(PixelLayout::kXrgb8888, false);
  // Left column black (the key), right column white.
  auto tex = MakeTexture(PixelLayout::kRgb565, 2, 2);
  Fill(*tex, [](uint32_t x, uint32_t) { return x ? 0xFFFFu : 0x0000u; });
  const ColorKey black{0, 0};
  ASSERT_EQ(tex->SetColorKey(DDCKEY_SRCBLT, &black), kOk);
  ASSERT_EQ(device_->SetTexture(0, tex.get()), kOk);
  for (bool keyed : {false, true}) {
    SCOPED_TRACE(keyed);
    ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, keyed), kOk);
    ClearTo(0xFF0000FFu);
    DrawQuad(0, 0, kW, kH);
    EXPECT_EQ(Rgb(5, 5), keyed ? 0x0000FFu : 0x000000u);
    EXPECT_EQ(Rgb(kW - 5, 5), 0xFFFFFFu);
  }
  ColorKey got;
  EXPECT_EQ(tex->GetColorKey(DDCKEY_SRCBLT, &got), kOk);
  ASSERT_EQ(tex->SetColorKey(DDCKEY_SRCBLT, nullptr), kOk);
  EXPECT_EQ(tex->GetColorKey(DDCKEY_SRCBLT, &got), DDERR_NOCOLORKEY);

  // Alpha test on a 4444 texture: alpha 0, 7, 8, 15 in four columns against
  // reference 0x80 (texel alpha 8 gives 0x88).
  auto alpha = MakeTexture(PixelLayout::kArgb4444, 4, 1);
  const uint16_t a[4] = {0x0FFF, 0x7FFF, 0x8FFF, 0xFFFF};
  Fill(*alpha, [&](uint32_t x, uint32_t) { return a[x]; });
  ASSERT_EQ(device_->SetTexture(0, alpha.get()), kOk);
  ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1), kOk);
  ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_ALPHAREF, 0x80), kOk);
  struct Case { uint32_t func; bool shown[4]; };
  for (Case c : {Case{D3DCMP_GREATEREQUAL, {false, false, true, true}},
                 Case{D3DCMP_LESS, {true, true, false, false}},
                 Case{D3DCMP_NEVER, {false, false, false, false}}}) {
    SCOPED_TRACE(c.func);
    ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, c.func), kOk);
    ClearTo(0xFF0000FFu);
    DrawQuad(0, 0, kW, kH);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(Rgb(i * kW / 4 + 4, 5), c.shown[i] ? 0xFFFFFFu : 0x0000FFu) << i;
  }
}

// Filtered, a cut-out keeps its own colours up to its edge: the key colour
// never bleeds into the drawn texels, and what stays is left out as before.
// Later writes and a new key reach the draw.
TEST_F(TextureTest, FilteredColourKeysLeaveNoFringeOfTheKeyColour) {
  MakeDevice(PixelLayout::kXrgb8888, false);
  // 8 x 8: a green square of 4 x 4 in the middle on magenta (the key).
  constexpr uint16_t kMagenta = 0xF81F, kGreen = 0x07E0, kBlue = 0x001F;
  auto tex = MakeTexture(PixelLayout::kRgb565, 8, 8);
  const auto square = [&](uint16_t inside) {
    Fill(*tex, [&](uint32_t x, uint32_t y) -> uint32_t {
      return x >= 2 && x < 6 && y >= 2 && y < 6 ? inside : kMagenta;
    });
  };
  square(kGreen);
  const ColorKey magenta{kMagenta, kMagenta};
  ASSERT_EQ(tex->SetColorKey(DDCKEY_SRCBLT, &magenta), kOk);
  ASSERT_EQ(device_->SetTexture(0, tex.get()), kOk);
  ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, 1), kOk);
  ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR), kOk);
  ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR), kOk);
  // Drawn over the whole target (magnified), on black; sampled in the outer
  // band, along the square's edges and inside.
  const auto draw = [&] {
    ClearTo(0xFF000000u);
    DrawQuad(0, 0, kW, kH);
  };
  const auto check = [&](uint32_t want) {
    int drawn = 0, fringe = 0;
    for (int y = 0; y < kH; y += 2)
      for (int x = 0; x < kW; x += 2) {
        const uint32_t p = Rgb(x, y);
        if (p == 0) continue;
        ++drawn;
        fringe += ((p >> 16) & 0xFF) > 0x10;  // the key's red mixed in
      }
    EXPECT_GT(drawn, kW * kH / 4 / 8) << "the square shows";
    EXPECT_LT(drawn, kW * kH / 4 * 6 / 10) << "the keyed border does not";
    EXPECT_EQ(fringe, 0) << "no texel mixes in the key colour";
    EXPECT_EQ(Rgb(kW / 2, kH / 2), want);
    EXPECT_EQ(Rgb(2, 2), 0u);
  };
  draw();
  check(0x00FF00u);
  square(kBlue);
  draw();
  check(0x0000FFu);
  // A key that matches nothing: the whole picture shows, border included.
  const ColorKey none{0x0001, 0x0001};
  ASSERT_EQ(tex->SetColorKey(DDCKEY_SRCBLT, &none), kOk);
  draw();
  EXPECT_EQ(Rgb(2, 2), 0xFF00FFu);
}

TEST_F(TextureTest, MipLevelFollowsTheDrawnSize) {
  MakeDevice(PixelLayout::kXrgb8888, false);
  auto tex = MakeTexture(PixelLayout::kXrgb8888, 16, 16, 5);
  const uint32_t colors[5] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF};
  Surface* level = tex.get();
  for (int i = 0; i < 5 && level; ++i) {
    Fill(*level, [&](uint32_t, uint32_t) { return colors[i]; });
    Surface* next = nullptr;
    level->GetAttachedSurface(DDSCAPS_MIPMAP, &next);
    level = next;
  }
  ASSERT_EQ(device_->SetTexture(0, tex.get()), kOk);
  // Without a mip filter the top level is all there is.
  DrawQuad(0, 0, 4, 4);
  EXPECT_EQ(Rgb(1, 1), colors[0]);
  ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_POINT), kOk);
  struct Case { float side; uint32_t color; };
  for (Case c : {Case{16, colors[0]}, Case{8, colors[1]}, Case{4, colors[2]}, Case{2, colors[3]}}) {
    SCOPED_TRACE(c.side);
    ClearTo(0);
    DrawQuad(0, 0, c.side, c.side);
    EXPECT_EQ(Rgb(0, 0), c.color);
  }
}

TEST_F(TextureTest, TwoStagesCombine) {
  MakeDevice(PixelLayout::kXrgb8888, false);
  auto base = MakeTexture(PixelLayout::kXrgb8888, 1, 1);
  Fill(*base, [](uint32_t, uint32_t) { return 0xFF8040u; });
  auto detail = MakeTexture(PixelLayout::kXrgb8888, 1, 1);
  Fill(*detail, [](uint32_t, uint32_t) { return 0x808080u; });
  ASSERT_EQ(device_->SetTexture(0, base.get()), kOk);
  ASSERT_EQ(device_->SetTexture(1, detail.get()), kOk);
  auto stage1 = [&](uint32_t op) {
    ASSERT_EQ(device_->SetTextureStageState(1, D3DTSS_COLOROP, op), kOk);
    ASSERT_EQ(device_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE), kOk);
    ASSERT_EQ(device_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT), kOk);
  };
  auto near = [&](uint32_t want) {
    const uint32_t got = Rgb(5, 5);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 1)
          << std::hex << got;
  };
  stage1(D3DTOP_DISABLE);
  DrawQuad(0, 0, kW, kH);
  near(0xFF8040);
  stage1(D3DTOP_MODULATE);
  DrawQuad(0, 0, kW, kH);
  near(0x804020);
  stage1(D3DTOP_ADD);
  DrawQuad(0, 0, kW, kH);
  near(0xFFFFC0);
  // Stage 0 selecting the diffuse colour and stage 1 modulating by its texture.
  ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), kOk);
  ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE), kOk);
  stage1(D3DTOP_MODULATE);
  DrawQuad(0, 0, kW, kH, 0xFF00FF00u);
  near(0x008000);
}

TEST_F(TextureTest, ProcessedRecordsFeedEachStageItsOwnCoordinates) {
  MakeDevice(PixelLayout::kXrgb8888, false);
  // Red | green on stage 0, white | grey on stage 1; the records' first pair
  // picks red and the second grey.
  auto base = MakeTexture(PixelLayout::kXrgb8888, 2, 1);
  Fill(*base, [](uint32_t x, uint32_t) { return x ? 0x00FF00u : 0xFF0000u; });
  auto detail = MakeTexture(PixelLayout::kXrgb8888, 2, 1);
  Fill(*detail, [](uint32_t x, uint32_t) { return x ? 0x808080u : 0xFFFFFFu; });
  ASSERT_EQ(device_->SetTexture(0, base.get()), kOk);
  ASSERT_EQ(device_->SetTexture(1, detail.get()), kOk);
  ASSERT_EQ(device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE), kOk);

  // World records with a normal, colours and two pairs, drawn unlit after
  // the device turns them into screen records (identity transforms: the
  // clip volume is -1..1).
  struct Block { float x, y, z, nx, ny, nz; uint32_t diffuse, specular; float u1, v1, u2, v2; };
  static_assert(sizeof(Block) == 48);
  constexpr uint32_t kBlockFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;
  constexpr uint32_t kScreenFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;
  std::unique_ptr<VertexBuffer> world, screen;
  ASSERT_EQ(device_->CreateVertexBuffer(kBlockFormat, 4, &world), kOk);
  ASSERT_EQ(device_->CreateVertexBuffer(kScreenFormat, 4, &screen), kOk);
  EXPECT_EQ(world->Stride(), 48u);
  EXPECT_EQ(screen->Stride(), 40u);
  void* data = nullptr;
  ASSERT_EQ(world->Lock(&data, nullptr), kOk);
  auto* b = static_cast<Block*>(data);
  const float xy[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  for (int i = 0; i < 4; ++i)
    b[i] = Block{xy[i][0], xy[i][1], 0.5f, 0, 0, -1, 0xFFFFFFFFu, 0, 0.25f, 0.5f, 0.75f, 0.5f};
  ASSERT_EQ(world->Unlock(), kOk);
  ASSERT_EQ(screen->ProcessVertices(0, 4, world.get(), 0, device_.get()), kOk);
  EXPECT_EQ(screen->ProcessVertices(1, 4, world.get(), 0, device_.get()), DDERR_INVALIDPARAMS);
  EXPECT_EQ(world->ProcessVertices(0, 4, screen.get(), 0, device_.get()), D3DERR_INVALIDVERTEXFORMAT);
  ASSERT_EQ(device_->BeginScene(), kOk);
  ASSERT_EQ(device_->DrawPrimitiveVB(D3DPT_TRIANGLEFAN, screen.get(), 0, 4), kOk);
  ASSERT_EQ(device_->EndScene(), kOk);
  EXPECT_NEAR(static_cast<int>(Rgb(5, 5) >> 16), 0x80, 1);
  EXPECT_EQ(Rgb(kW - 5, kH - 5) & 0xFFFF, 0u);

  // The same records drawn directly without lighting keep their colours.
  ASSERT_EQ(device_->SetTexture(0, nullptr), kOk);
  ASSERT_EQ(device_->SetTexture(1, nullptr), kOk);
  ASSERT_EQ(world->Lock(&data, nullptr), kOk);
  for (int i = 0; i < 4; ++i) static_cast<Block*>(data)[i].diffuse = 0xFF336699u;
  ASSERT_EQ(world->Unlock(), kOk);
  ASSERT_EQ(device_->BeginScene(), kOk);
  ASSERT_EQ(device_->DrawPrimitiveVB(D3DPT_TRIANGLEFAN, world.get(), 0, 4, D3DDP_DONOTLIGHT), kOk);
  ASSERT_EQ(device_->EndScene(), kOk);
  EXPECT_EQ(Rgb(5, 5), 0x336699u);

  // With linear vertex fog on, processing writes the fog factor into the
  // specular alpha: (end - depth) / (end - start) = (2 - 0.5) / 2.
  const auto specularAlpha = [&] {
    void* out = nullptr;
    EXPECT_EQ(screen->Lock(&out, nullptr), kOk);
    uint32_t spec = 0;
    std::memcpy(&spec, static_cast<uint8_t*>(out) + 20, 4);
    EXPECT_EQ(screen->Unlock(), kOk);
    return spec >> 24;
  };
  ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_FOGENABLE, 1), kOk);
  ASSERT_EQ(device_->SetLightState(D3DLIGHTSTATE_FOGMODE, D3DFOG_LINEAR), kOk);
  const float start = 0.0f, end = 2.0f;
  uint32_t bits;
  std::memcpy(&bits, &start, 4);
  ASSERT_EQ(device_->SetLightState(D3DLIGHTSTATE_FOGSTART, bits), kOk);
  std::memcpy(&bits, &end, 4);
  ASSERT_EQ(device_->SetLightState(D3DLIGHTSTATE_FOGEND, bits), kOk);
  ASSERT_EQ(screen->ProcessVertices(0, 4, world.get(), 0, device_.get()), kOk);
  EXPECT_EQ(specularAlpha(), 191u);
  ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_FOGENABLE, 0), kOk);
  ASSERT_EQ(screen->ProcessVertices(0, 4, world.get(), 0, device_.get()), kOk);
  EXPECT_EQ(specularAlpha(), 0u) << "without fog the record's own alpha stays";
}

}  // namespace
}  // namespace plat
