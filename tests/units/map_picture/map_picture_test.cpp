// The tactical map's start-up: the map image at the grid's size and the
// terrain picture, read as JPEG, bitmap file, bitmap resource or through the
// lookup chain, packed into the 16-bit texture format, dropped and re-made
// with the device. JPEG pixels are checked against ImageMagick's decoder.
// Every reader of pictures from outside refuses, from the header and under a
// data limit, a picture larger than it can use.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dataset/file_writers.h"
#include "dataset/generate.h"
#include "frame/bitmap_texture.h"
#include "frame/image_decode.h"
#include "frame/resource_pack.h"
#include "frame/texture_registry.h"
#include "platform/gfx/surface.h"
#include "platform/sys/embedded_resources.h"
#include "platform/sys/paths.h"
#include "platform/ui/program_icon.h"
#include "units/tactical_map.h"
#include "world/scene_world.h"
#include "world/terrain_sources.h"

namespace fs = std::filesystem;

namespace {

std::unique_ptr<plat::Surface> Make565(uint32_t w, uint32_t h, uint32_t caps) {
  plat::SurfaceDesc desc;
  desc.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
  desc.width = w, desc.height = h, desc.caps = caps;
  desc.pixelFormat = plat::PixelFormatOf(plat::PixelLayout::kRgb565);
  std::unique_ptr<plat::Surface> s;
  EXPECT_EQ(plat::Surface::Create(desc, &s), plat::kOk);
  return s;
}

std::vector<uint16_t> Texels(plat::Surface& s) {
  std::vector<uint16_t> out(size_t(s.Width()) * s.Height());
  plat::LockedRect l;
  EXPECT_EQ(s.Lock(nullptr, &l), plat::kOk);
  for (uint32_t y = 0; y < s.Height(); ++y)
    for (uint32_t x = 0; x < s.Width(); ++x)
      out[y * s.Width() + x] = uint16_t(l.bits[y * l.pitch + 2 * x] | l.bits[y * l.pitch + 2 * x + 1] << 8);
  s.Unlock();
  return out;
}

// The texture copy's channel rule: (byte x mask) >> 8 within the mask.
uint16_t Pack565(const uint8_t* p) {
  return uint16_t((((p[0] * 0xF800u) >> 8) & 0xF800) | (((p[1] * 0x07E0u) >> 8) & 0x07E0) |
                  (((p[2] * 0x001Fu) >> 8) & 0x001F));
}

// A bitmap drawn into a surface keeps each channel's top bits.
uint16_t TopBits565(const uint8_t* p) {
  return uint16_t((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3);
}

// ImageMagick's own decoding of a JPEG, RGB rows packed.
std::vector<uint8_t> ReferenceRgb(const fs::path& jpg, int w, int h) {
  const fs::path raw = jpg.string() + ".rgb";
  const std::string cmd = "/usr/bin/convert '" + jpg.string() + "' -depth 8 'rgb:" + raw.string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(raw, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.size(), size_t(w) * h * 3);
  return bytes;
}

// Texels that differ from the reference packed by the texture copy's rule.
int Mismatches(const std::vector<uint16_t>& got, const std::vector<uint8_t>& rgb) {
  int n = 0;
  for (size_t i = 0; i < got.size() && 3 * i + 2 < rgb.size(); ++i) n += got[i] != Pack565(&rgb[3 * i]);
  return n;
}

dataset::Picture Gradient(int w, int h) {
  dataset::Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = &p.rgb[(size_t(y) * w + x) * 3];
      q[0] = uint8_t(x * 255 / std::max(1, w - 1));
      q[1] = uint8_t(y * 255 / std::max(1, h - 1));
      q[2] = uint8_t((x * 37 + y * 91) & 255);
    }
  return p;
}

// A program resource: the bitmap resource fallback.
std::vector<uint8_t> gResourceBitmap;
plat::EmbeddedResource gResources[1];

class MapPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = plat::GetCurrentFolder();
    folder_ = fs::temp_directory_path() /
              ("map_picture_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ASSERT_TRUE(plat::SetCurrentFolder(folder_.string()));
    savedCols_ = gWorld.bucketCols, savedRows_ = gWorld.bucketRows;
    gWorld.bucketCols = 30, gWorld.bucketRows = 25;
    savedName_ = gMapPictureName;
    ResetTextureSlots();
    LoadTemplate();
  }
  void TearDown() override {
    if (int32_t slot = FindTextureSlot("videotex.bmp")) ReleaseTextureSlot(slot);
    gWorld.bucketCols = savedCols_, gWorld.bucketRows = savedRows_;
    gMapPictureName = savedName_;
    plat::SetCurrentFolder(previous_);
    fs::remove_all(folder_);
  }

  // Blank textures take this entry's 5-6-5 format, as on the device.
  static void LoadTemplate() {
    ASSERT_EQ(RegisterTextureName("videotex.bmp", 0, 0), plat::kOk);
    TextureEntry* e = FindTextureEntry("videotex.bmp");
    ASSERT_NE(e, nullptr);
    e->surface = Make565(4, 4, plat::DDSCAPS_TEXTURE);
    e->texture = e->surface.get();
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(dataset::WriteBytes((folder_ / name).string(), bytes));
  }

  fs::path folder_;
  std::string previous_;
  int32_t savedCols_ = 0, savedRows_ = 0;
  const char* savedName_ = nullptr;
  TacticalMap map_;
};

TEST_F(MapPictureTest, GeneratedPictureMatchesAnIndependentDecoder) {
  std::string error;
  ASSERT_FALSE(dataset::GenerateDataSet(folder_.string(), &error).empty()) << error;
  gMapPictureName = "mapinfot";
  ASSERT_EQ(map_.Init(), 1);

  ASSERT_NE(map_.mapSurface, nullptr);
  EXPECT_EQ(map_.mapWidth, 300);
  EXPECT_EQ(map_.mapHeight, 250);
  ASSERT_NE(map_.pictureSurface, nullptr);
  plat::Surface& pic = *map_.pictureSurface;
  const plat::PixelFormat f = pic.Format();
  EXPECT_EQ(f.rgbBitCount, 16u);
  EXPECT_EQ(f.rMask | f.gMask | f.bMask, 0xFFFFu) << "5-6-5, the layout the terrain reads";
  EXPECT_NE(pic.Caps() & plat::DDSCAPS_SYSTEMMEMORY, 0u);
  ASSERT_EQ(pic.Width(), 300u);
  ASSERT_EQ(pic.Height(), 250u);
  const std::vector<uint8_t> ref = ReferenceRgb(folder_ / "mapinfot.jpg", 300, 250);
  ASSERT_FALSE(ref.empty());
  // The same library underneath both decoders: every texel agrees.
  EXPECT_EQ(Mismatches(Texels(pic), ref), 0);

  // The picture terrain's map comes from the data set's package alone.
  ResourcePack* saved = gResourcePack;
  ResourcePack pack("no-such-program", nullptr, 0);
  gResourcePack = &pack;
  gMapPictureName = "mapinfo0";
  map_.Init();
  gResourcePack = saved;
  ASSERT_FALSE(fs::exists(folder_ / "mapinfo0.jpg"));
  ASSERT_NE(map_.pictureSurface, nullptr);
  EXPECT_EQ(map_.pictureSurface->Width(), 300u);
  EXPECT_EQ(map_.pictureSurface->Height(), 250u);
}

// Which file or resource supplies the picture, and that pixels come out in
// place whatever the row padding (odd widths) and source.
TEST_F(MapPictureTest, PictureSourcesInOrder) {
  const dataset::Picture small = Gradient(7, 5), other = Gradient(5, 3);
  gResourceBitmap = dataset::EncodeBitmap24(other);
  gResources[0] = {"BITMAP", "respic.bmp", gResourceBitmap.data(), gResourceBitmap.size()};
  static const bool registered = (plat::RegisterEmbeddedResources(gResources, 1), true);
  (void)registered;

  struct Case {
    const char* what;
    const char* name;
    bool jpg, brokenJpg, bmp;
    int width;  // 0: no picture
    bool fromBitmap;
  } cases[] = {
      {"jpeg file", "pic", true, false, false, 7, false},
      {"jpeg file wins over bitmap", "pic", true, false, true, 7, false},
      {"broken jpeg: bitmap file", "pic", false, true, true, 7, true},
      {"bitmap file only", "pic", false, false, true, 7, true},
      {"bitmap resource", "respic", false, false, false, 5, true},
      {"broken jpeg and nothing else", "pic", false, true, false, 0, false},
      {"nothing at all", "nopic", false, false, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(folder_ / "pic.jpg");
    fs::remove(folder_ / "pic.bmp");
    if (c.jpg) Write("pic.jpg", dataset::EncodeJpeg(small, 95));
    if (c.brokenJpg) Write("pic.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'});
    if (c.bmp) Write("pic.bmp", dataset::EncodeBitmap24(small));
    gMapPictureName = c.name;
    ASSERT_EQ(map_.Init(), 1);
    ASSERT_NE(map_.mapSurface, nullptr) << "the map image does not depend on the picture";
    if (!c.width) {
      EXPECT_EQ(map_.pictureSurface, nullptr);
      continue;
    }
    ASSERT_NE(map_.pictureSurface, nullptr);
    const dataset::Picture& src = c.width == 7 ? small : other;
    ASSERT_EQ(map_.pictureSurface->Width(), uint32_t(src.width));
    ASSERT_EQ(map_.pictureSurface->Height(), uint32_t(src.height));
    const std::vector<uint16_t> got = Texels(*map_.pictureSurface);
    if (c.fromBitmap) {
      for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], TopBits565(&src.rgb[3 * i])) << i;
    } else {
      EXPECT_EQ(Mismatches(got, ReferenceRgb(folder_ / "pic.jpg", src.width, src.height)), 0);
    }
  }
}

TEST_F(MapPictureTest, JpegThroughTheLookupChain) {
  static const std::vector<uint8_t> bytes = dataset::EncodeJpeg(Gradient(6, 4), 95);
  static const plat::EmbeddedResource jpg[1] = {{"RCDATA", "chainpic.jpg", bytes.data(), bytes.size()}};
  static const bool registered = (plat::RegisterEmbeddedResources(jpg, 1), true);
  (void)registered;
  gMapPictureName = "chainpic";
  map_.Init();
  ASSERT_NE(map_.pictureSurface, nullptr);
  EXPECT_EQ(map_.pictureSurface->Width(), 6u);
  EXPECT_EQ(map_.pictureSurface->Height(), 4u);
}

TEST_F(MapPictureTest, PicturesBeyondTheSizeLimitGiveNoPicture) {
  // One row wider than any texture or decoder accepts.
  dataset::Picture wide(int(kMaxPictureSide) + 1, 1);
  Write("wide.bmp", dataset::EncodeBitmap24(wide));
  Write("wide.jpg", dataset::EncodeJpeg(wide, 50));
  gMapPictureName = "wide";
  ASSERT_EQ(map_.Init(), 1);
  EXPECT_EQ(map_.pictureSurface, nullptr);
}

TEST_F(MapPictureTest, NoTextureTemplateGivesNoPicture) {
  Write("pic.bmp", dataset::EncodeBitmap24(Gradient(4, 4)));
  if (int32_t slot = FindTextureSlot("videotex.bmp")) ReleaseTextureSlot(slot);
  gMapPictureName = "pic";
  ASSERT_EQ(map_.Init(), 1);
  EXPECT_EQ(map_.pictureSurface, nullptr);
}

TEST_F(MapPictureTest, PictureFollowsTheDeviceObjects) {
  const dataset::Picture src = Gradient(9, 6);
  Write("pic.bmp", dataset::EncodeBitmap24(src));
  gMapPictureName = "pic";
  ASSERT_EQ(map_.Init(), 1);
  ASSERT_NE(map_.pictureSurface, nullptr);
  const std::vector<uint16_t> before = Texels(*map_.pictureSurface);

  map_.ReleaseSurfaces();
  EXPECT_EQ(map_.pictureSurface, nullptr);
  EXPECT_EQ(map_.windowSurface, nullptr);
  // The device comes back: the picture is re-made from what was read at
  // start, even with its file gone meanwhile.
  fs::remove(folder_ / "pic.bmp");
  auto target = Make565(640, 480, plat::DDSCAPS_SYSTEMMEMORY);
  ASSERT_EQ(map_.RestoreSurfaces(target.get()), plat::kOk);
  ASSERT_NE(map_.pictureSurface, nullptr);
  EXPECT_EQ(Texels(*map_.pictureSurface), before);
  ASSERT_NE(map_.windowSurface, nullptr);
  EXPECT_EQ(map_.windowSurface->Width(), 300u);
  EXPECT_EQ(map_.windowSurface->Height(), 250u);
}

// ---------------------------------------------------------------- picture bounds

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer no single allocation may pass 256 MB: a
// picture decoded at the size its header claims stops the test.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=256"; }
#endif

// A JPEG of a few hundred bytes whose frame header claims side x side.
std::vector<uint8_t> OversizedJpeg(int side) {
  std::vector<uint8_t> jpg = dataset::EncodeJpeg(Gradient(16, 8), 50);
  size_t sof = 0;
  for (size_t i = 2; i + 8 < jpg.size() && !sof; ++i)
    if (jpg[i] == 0xFF && (jpg[i + 1] == 0xC0 || jpg[i + 1] == 0xC2)) sof = i;
  EXPECT_NE(sof, 0u);
  jpg[sof + 5] = uint8_t(side >> 8), jpg[sof + 6] = uint8_t(side);
  jpg[sof + 7] = uint8_t(side >> 8), jpg[sof + 8] = uint8_t(side);
  return jpg;
}

// The first bytes of a 24-bit bitmap whose header claims side x side.
std::vector<uint8_t> OversizedBitmap(int side) {
  std::vector<uint8_t> bmp = dataset::EncodeBitmap24(Gradient(4, 4));
  for (int i = 0; i < 4; ++i) {
    bmp[18 + i] = uint8_t(side >> (8 * i));
    bmp[22 + i] = uint8_t(side >> (8 * i));
  }
  return bmp;
}

size_t VmDataBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmData:", 0) == 0) return size_t(std::stoull(line.substr(7))) * 1024;
  return 0;
}

// Every reader of pictures from outside, run with at most 256 MB more data
// than the process holds at the start.
class PictureBoundsTest : public MapPictureTest {
 protected:
  void SetUp() override {
    MapPictureTest::SetUp();
#if !defined(__SANITIZE_ADDRESS__)
    ASSERT_EQ(getrlimit(RLIMIT_DATA, &saved_), 0);
    const size_t base = VmDataBytes();
    ASSERT_GT(base, 0u);
    rlimit limit = saved_;
    limit.rlim_cur = base + (256u << 20);
    ASSERT_EQ(setrlimit(RLIMIT_DATA, &limit), 0);
#endif
  }
  void TearDown() override {
#if !defined(__SANITIZE_ADDRESS__)
    setrlimit(RLIMIT_DATA, &saved_);
#endif
    MapPictureTest::TearDown();
  }
  rlimit saved_{};
};

TEST_F(PictureBoundsTest, EveryReaderRefusesAnOversizedPictureFromItsHeader) {
  const std::vector<uint8_t> jpg = OversizedJpeg(16384);
  ASSERT_LT(jpg.size(), 1000u);
  const std::vector<uint8_t> bmp = OversizedBitmap(16384);
  ASSERT_LT(bmp.size(), 1000u);
  ResourcePack* savedPack = gResourcePack;
  ResourcePack emptyPack(nullptr, nullptr, 0);
  gResourcePack = &emptyPack;

  // A program whose desktop entry names the picture as its icon.
  const char* data = std::getenv("XDG_DATA_HOME");
  ASSERT_NE(data, nullptr);
  auto addProgram = [&](const std::string& name, const std::string& icon) {
    const fs::path program = folder_ / name;
    std::ofstream(program) << "#!/bin/sh\n";
    fs::permissions(program, fs::perms::owner_all);
    fs::create_directories(fs::path(data) / "applications");
    std::ofstream(fs::path(data) / "applications" / (name + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << program.string()
        << "\nIcon=" << (folder_ / icon).string() << "\n";
  };
  addProgram("skybigicon", "bigicon.jpg");
  addProgram("skysmallicon", "smallicon.jpg");

  struct Case {
    const char* reader;
    const char* file;
    const std::vector<uint8_t>* bytes;
    std::function<bool()> read;
    const char* said;
  } cases[] = {
      {"terrain picture", "mapinfo0.jpg", &jpg, [] { PictureTerrain p; return LoadPictureTerrain(p); },
       "16384x16384 refused: more than 4000 pixels a side"},
      {"terrain bitmap", "mapinfo0.bmp", &bmp, [] { PictureTerrain p; return LoadPictureTerrain(p); },
       "16384x16384 is larger than 4000 pixels a side"},
      {"map picture", "mapinfot.jpg", &jpg, [this] { return map_.LoadPicture("mapinfot"); },
       "16384x16384 refused: more than 4000 pixels a side"},
      {"map bitmap", "mapinfot.bmp", &bmp, [this] { return map_.LoadPicture("mapinfot"); },
       "16384x16384 is larger than 4000 pixels a side"},
      {"texture", "hugetex.jpg", &jpg,
       [] {
         TextureEntry e;
         std::snprintf(e.name, sizeof e.name, "hugetex.bmp");
         return plat::Succeeded(LoadTextureImage(&e, TextureDeviceRules{}));
       },
       "16384x16384 refused: more than 4096 pixels a side"},
      {"program icon", "bigicon.jpg", &jpg,
       [] {
         std::vector<uint32_t> pixels;
         return plat::LoadProgramIcon("skybigicon", 32, &pixels);
       },
       "of 16384x16384 refused: more than 1024 pixels a side"},
  };
  for (const Case& c : cases) {
    Write(c.file, *c.bytes);
    testing::internal::CaptureStderr();
    const bool read = c.read();
    const std::string said = testing::internal::GetCapturedStderr();
    fs::remove(folder_ / c.file);
    EXPECT_FALSE(read) << c.reader;
    EXPECT_NE(said.find(c.said), std::string::npos) << c.reader << ": " << said;
  }
  gResourcePack = savedPack;

  // A picture of a size the icon can use still reads, scaled to it.
  Write("smallicon.jpg", dataset::EncodeJpeg(Gradient(64, 64), 90));
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(plat::LoadProgramIcon("skysmallicon", 32, &pixels));
  EXPECT_EQ(pixels.size(), 32u * 32u);
}

// The house and carousel pictures are copied into a surface's corner and cut
// at its edges: only that corner is read, so a bitmap of 16384 x 16384
// (768 MB, sparse on disk) fills a 64 x 32 surface within the limit.
TEST_F(PictureBoundsTest, SurfacePicturesReadOnlyTheCornerTheSurfaceHolds) {
  constexpr int kSide = 16384;
  const size_t stride = size_t(kSide) * 3;
  std::vector<uint8_t> head = OversizedBitmap(kSide);
  head.resize(54);
  const fs::path path = folder_ / "house.bmp";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
  }
  fs::resize_file(path, 54 + stride * kSide);
  // The picture's top rows are the file's last (rows are stored bottom up):
  // row y gets red y, green x, blue 200 in its first 64 pixels.
  {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    for (int y = 0; y < 32; ++y) {
      std::vector<uint8_t> row(64 * 3);
      for (int x = 0; x < 64; ++x) row[3 * x] = 200, row[3 * x + 1] = uint8_t(4 * x), row[3 * x + 2] = uint8_t(8 * y);
      out.seekp(std::streamoff(54 + stride * size_t(kSide - 1 - y)));
      out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
    }
  }
  auto surface = Make565(64, 32, plat::DDSCAPS_SYSTEMMEMORY);
  ASSERT_NE(surface, nullptr);
  LoadBitmapToSurface(path.string().c_str(), surface.get());
  const std::vector<uint16_t> texels = Texels(*surface);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint8_t rgb[3] = {uint8_t(8 * y), uint8_t(4 * x), 200};
      ASSERT_EQ(texels[size_t(y) * 64 + x], TopBits565(rgb)) << x << "," << y;
    }

  // A header that promises more rows than the file holds is refused, and
  // the surface keeps what it had.
  Write("short.bmp", OversizedBitmap(kSide));
  testing::internal::CaptureStderr();
  LoadBitmapToSurface((folder_ / "short.bmp").string().c_str(), surface.get());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("truncated pixel data"), std::string::npos);
  EXPECT_EQ(Texels(*surface), texels);
}

}  // namespace
