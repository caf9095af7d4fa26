// The generated data set, read back through the program's own readers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "dataset/generate.h"
#include "frame/image_decode.h"
#include "frame/resource_pack.h"
#include "platform/gfx/bitmap_file.h"
#include "platform/sys/paths.h"
#include "platform/video/video_file.h"

namespace {

// Deletes what an earlier run left under this name and returns the path without creating it; the
// generator makes the folder.
std::string Scratch(const std::string& name) {
  const char* bin = getenv("SKY_BINARY_DIR");
  auto p = std::filesystem::path(bin ? bin : "/tmp") / "test-scratch" / name;
  std::filesystem::remove_all(p);
  return p.string();
}

std::vector<char> Bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// The data set is generated once per process and shared through the static members. Each test then
// runs with that folder as the current one, so the tests can use the relative names the program
// uses.
class GeneratedData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // ctest runs every test in its own process at the same time: each
    // process gets its own copy.
    folder_ = Scratch("dataset-" + std::to_string(getpid()));
    std::string error;
    files_ = dataset::GenerateDataSet(folder_, &error);
    ASSERT_FALSE(files_.empty()) << error;
  }
  void SetUp() override {
    // Kept so that TearDown can put the working folder back, which is state of the whole process.
    saved_ = plat::GetCurrentFolder();
    ASSERT_TRUE(plat::SetCurrentFolder(folder_));
  }
  void TearDown() override { plat::SetCurrentFolder(saved_); }

  static std::string folder_;
  static std::vector<std::string> files_;
  std::string saved_;
};
std::string GeneratedData::folder_;
std::vector<std::string> GeneratedData::files_;

}  // namespace

TEST_F(GeneratedData, PackagePicturesLoadByTheirLookupNames) {
  ResourcePack pack("no-program-file", nullptr, 0);
  // Stops the test here if the pack did not open, since the lookups below all go through it.
  ASSERT_EQ(pack.mode, 1) << "texpk.dat not found or refused";
  EXPECT_EQ(pack.count, 14);
  struct Case { const char* name; int w, h; } cases[] = {
      {"clouds.bmp", 256, 256},   {"mapinfo0.bmp", 300, 250}, {"land2.bmp", 256, 256},
      {"button.jpg", 256, 256},   {"land200.bmp", 256, 256},  {"land201.bmp", 256, 256},
      {"land206.bmp", 256, 256},  {"land207.bmp", 256, 256},  {"land209.bmp", 256, 256},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    // LoadImageRgb returns 0 on success and fills rgb with three bytes a pixel, row by row.
    ASSERT_EQ(LoadImageRgb(&pack, c.name, rgb, w, h), 0) << c.name;
    EXPECT_EQ(w, c.w) << c.name;
    EXPECT_EQ(h, c.h) << c.name;
  }
}

TEST_F(GeneratedData, MapPictureHoldsLandAndWater) {
  ResourcePack pack("no-program-file", nullptr, 0);
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  // Asked for as .jpg here and as .bmp in the test above; both names must find a picture.
  ASSERT_EQ(LoadImageRgb(&pack, "mapinfo0.jpg", rgb, w, h), 0);
  // The picture terrain turns a pixel into water below about 0.13 brightness.
  int water = 0, high = 0;
  for (int i = 0; i < w * h; ++i) {
    // The weights 1, 0.3 and 0.1 add up to 1.4, so white comes out as 1. A grey of 33 gives 0.129
    // and counts as water, while 34 gives 0.133 and does not.
    float b = (rgb[i * 3] + 0.3f * rgb[i * 3 + 1] + 0.1f * rgb[i * 3 + 2]) / 255.f / 1.4f;
    water += b < 0.13f;
    high += b > 0.6f;
  }
  // For 300 by 250, or 75000 pixels, water must cover more than 1500 and fewer than 37500, and
  // high ground more than 750.
  EXPECT_GT(water, w * h / 50) << "no lakes or rivers";
  EXPECT_LT(water, w * h / 2) << "mostly water";
  EXPECT_GT(high, w * h / 100) << "no mountains";
}

TEST_F(GeneratedData, CloudSheetHasEightSoftMasks) {
  ResourcePack pack("no-program-file", nullptr, 0);
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  ASSERT_EQ(LoadImageRgb(&pack, "clouds.jpg", rgb, w, h), 0);
  for (int f = 0; f < 8; ++f) {
    // The frames are 64 pixels square, four to a row in two rows: frame 5 starts at x 64, y 64.
    int x0 = (f % 4) * 64, y0 = (f / 4) * 64;
    auto blue = [&](int x, int y) { return rgb[((y0 + y) * w + x0 + x) * 3 + 2]; };
    EXPECT_LT(blue(0, 0), 24) << "frame " << f << " corner not transparent";
    EXPECT_GT(blue(32, 32), 128) << "frame " << f << " centre not opaque";
  }
}

TEST_F(GeneratedData, BitmapsHaveTheFormsTheirUsersNeed) {
  struct Case { const char* file; int bits; int w, h; bool keyed; } cases[] = {
      {"videotex.bmp", 24, 256, 256, false},  {"a4r4g4b4.bmp", 24, 64, 64, false},
      {"carousel/house0.bmp", 24, 256, 256, false}, {"carousel/house2.bmp", 24, 256, 256, false},
      {"carousel/buttons.bmp", 24, 256, 64, false},
      {"blacktrans.bmp", 8, 64, 64, false}, {"tree.bmp", 8, 64, 128, true},
      {"road.bmp", 24, 64, 256, false},     {"path.bmp", 24, 64, 256, false},
      {"rail.bmp", 24, 64, 256, false},     {"anim.bmp", 8, 256, 256, true},
  };
  for (const Case& c : cases) {
    plat::Bitmap bmp;
    std::string err;
    ASSERT_TRUE(plat::LoadBitmapFile(c.file, bmp, &err)) << c.file << ": " << err;
    EXPECT_EQ(bmp.bitsPerPixel, c.bits) << c.file;
    EXPECT_EQ(bmp.width, c.w) << c.file;
    EXPECT_EQ(bmp.height, c.h) << c.file;
    if (c.keyed) {
      // The key is the first stored pixel (bottom-left); the picture must
      // also show something that is not the key.
      uint8_t key = bmp.PixelIndex(0, bmp.height - 1);
      // The mask drops the alpha byte, so only the colour is compared, here magenta.
      EXPECT_EQ(bmp.PixelArgb(0, bmp.height - 1) & 0xFFFFFF, 0xFF00FFu) << c.file;
      int drawn = 0;
      for (int y = 0; y < bmp.height; ++y)
        for (int x = 0; x < bmp.width; ++x) drawn += bmp.PixelIndex(x, y) != key;
      // More than a tenth of the picture must differ from the key: for tree.bmp, 64 by 128, that
      // is at least 820 pixels.
      EXPECT_GT(drawn, bmp.width * bmp.height / 10) << c.file;
    }
  }
  plat::Bitmap black;
  ASSERT_TRUE(plat::LoadBitmapFile("blacktrans.bmp", black));
  EXPECT_EQ(black.PixelArgb(0, 0) & 0xFFFFFF, 0u) << "the black key colour frames the card";
}

TEST_F(GeneratedData, SixteenFireFramesInTheirFolder) {
  for (int i = 1; i <= 16; ++i) {
    char name[32];
    // The names keep Windows backslashes, as in "exp\08\Fire01.bmp", so this also checks that the
    // loader resolves such paths here.
    snprintf(name, sizeof name, "exp\\08\\Fire%02d.bmp", i);
    plat::Bitmap bmp;
    ASSERT_TRUE(plat::LoadBitmapFile(name, bmp)) << name;
    EXPECT_EQ(bmp.width, 64);
    // Black surround, bright core.
    EXPECT_LT(bmp.PixelArgb(0, 0) & 0xFF0000, 0x200000u) << name;
    // Red alone is measured, at a point below the middle of the frame: above 160 here, below 32 in
    // the corner.
    EXPECT_GT((bmp.PixelArgb(32, 48) >> 16) & 0xFF, 0xA0u) << name;
  }
}

TEST_F(GeneratedData, MapSymbolSetsAndStripPicture) {
  // Every set of the map but the empty ones and the fallback: sixteen frames
  // keyed by their top-left pixel; the fallback set exists.
  const std::pair<const char*, int> sets[] = {{"jb\\01\\h122_", 13}, {"jb\\24\\lF15_", 17},
                                              {"jb\\61\\jbbluetank_", 13},
                                              {"jb\\66\\jbnull_", 13}};
  for (const auto& [prefix, size] : sets)
    for (int k = 1; k <= 16; ++k) {
      // Numbers are padded to two digits by hand, giving "jb\01\h122_01.bmp" up to
      // "jb\01\h122_16.bmp".
      const std::string name = prefix + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".bmp";
      plat::Bitmap bmp;
      ASSERT_TRUE(plat::LoadBitmapFile(name, bmp)) << name;
      EXPECT_EQ(bmp.width, size) << name;
      EXPECT_EQ(bmp.PixelArgb(0, 0) & 0xFFFFFF, 0xFF00FFu) << name;
    }
  EXPECT_FALSE(plat::FileExists("jb\\42")) << "set 42 has no frames";
  plat::Bitmap strip;
  ASSERT_TRUE(plat::LoadBitmapFile("quickk.bmp", strip));
  EXPECT_EQ(strip.width, 1024);
  EXPECT_EQ(strip.height, 40);
}

TEST(GeneratedDataSet, IsDeterministic) {
  std::string pid = std::to_string(getpid());
  std::string a = Scratch("dataset-a" + pid), b = Scratch("dataset-b" + pid);
  auto filesA = dataset::GenerateDataSet(a, nullptr);
  auto filesB = dataset::GenerateDataSet(b, nullptr);
  // The name lists must match first; only then does walking filesA cover both sets.
  ASSERT_EQ(filesA, filesB);
  for (const std::string& f : filesA) EXPECT_EQ(Bytes(a + "/" + f), Bytes(b + "/" + f)) << f;
}

TEST(GeneratedDataSet, UnwritableFolderIsReported) {
  std::string error;
  // Linux lets nobody create folders under /proc, not even root, so the generator must fail here
  // whoever runs the test.
  auto files = dataset::GenerateDataSet("/proc/no-such-place", &error);
  EXPECT_TRUE(files.empty());
  EXPECT_NE(error.find("cannot write"), std::string::npos);
}

TEST_F(GeneratedData, DefaultTerrainFileHasTheTerrainLayout) {
  std::vector<uint8_t> tem;
  ASSERT_TRUE(plat::ReadWholeFile("tem\\default2.tem", tem, 1 << 20));
  // 40 + 16 + 8000 bytes precede the heights, then 300 * 250 heights of two bytes each: 8056 +
  // 150000 = 158056.
  ASSERT_EQ(tem.size(), 158056u);
  // Puts the bytes together low byte first, so the result does not depend on the host's byte
  // order.
  auto u32 = [&](size_t at) {
    return uint32_t(tem[at]) | uint32_t(tem[at + 1]) << 8 | uint32_t(tem[at + 2]) << 16 |
           uint32_t(tem[at + 3]) << 24;
  };
  auto f32 = [&](size_t at) {
    uint32_t v = u32(at);
    float f;
    memcpy(&f, &v, 4);
    return f;
  };
  EXPECT_EQ(u32(8), 1u);
  EXPECT_EQ(f32(20), 500.0f);
  // Exact comparison is right here, because the stored bits must be those of the same float
  // constant.
  EXPECT_EQ(f32(24), 0.15f);
  EXPECT_EQ(u32(48), 300u);
  EXPECT_EQ(u32(52), 250u);
  int water = 0, high = 0;
  for (size_t at = 40 + 16 + 8000; at < tem.size(); at += 2) {
    // Heights are 16-bit, low byte first, in steps of 0.15: 13334 gives 2000.1 and counts as high,
    // 13333 gives 1999.95 and does not.
    float world = (tem[at] | tem[at + 1] << 8) * 0.15f;
    water += world == 0;
    high += world > 2000;
  }
  EXPECT_GT(water, 300 * 250 / 30);
  EXPECT_LT(water, 300 * 250 / 3);
  EXPECT_GT(high, 300 * 250 / 100);

  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  // No pack is passed, so this picture must load without one.
  ASSERT_EQ(LoadImageRgb(nullptr, "mapinfot.bmp", rgb, w, h), 0);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 250);
}

TEST_F(GeneratedData, TheDemoVideoPlaysPictureAndStereoSound) {
  std::string why;
  auto v = plat::VideoFile::Open("start.avi", &why);
  ASSERT_NE(v, nullptr) << why;
  ASSERT_TRUE(v->HasVideo());
  ASSERT_TRUE(v->HasAudio());
  EXPECT_EQ(v->Video().width, 160);
  EXPECT_EQ(v->Video().height, 120);
  // Length counts frames and rate / scale is frames a second: 60 frames at scale 1 and rate 15
  // would last 4 seconds.
  const double seconds = static_cast<double>(v->Video().length) * v->Video().scale / v->Video().rate;
  EXPECT_GE(seconds, 3.0);
  EXPECT_LE(seconds, 6.0);
  EXPECT_EQ(v->Audio().format.channels, 2);
  // The audio length is read only after this wait, then must match the picture's duration within a
  // tenth of a second.
  v->WaitForAudio();
  EXPECT_NEAR(static_cast<double>(v->Audio().length) / v->Audio().format.samplesPerSec, seconds, 0.1);
  // Dusk: the sky's top row is darker and bluer than the glow by the horizon.
  const uint16_t* f = v->Frame(v->Video().start + 10);
  ASSERT_NE(f, nullptr);
  // Pixels hold five bits a colour: blue in bits 0 to 4, red in bits 10 to 14.
  auto blue = [](uint16_t p) { return p & 31; };
  auto red = [](uint16_t p) { return (p >> 10) & 31; };
  EXPECT_GT(blue(f[5]), red(f[5]));
  // Row 60 of 120, column 5, in rows of 160 pixels.
  EXPECT_GT(red(f[60 * 160 + 5]), blue(f[60 * 160 + 5]));
  // Small enough to ship with the program.
  EXPECT_LT(std::filesystem::file_size(folder_ + "/start.avi"), 600000u);
}
