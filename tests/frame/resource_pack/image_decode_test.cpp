/*
 * Checks the decoding of JPEG and TGA pictures and the order in which a picture is looked for on
 * disk and in a package. The JPEGs are generated with known gradients, so that sizes and single
 * bytes can be predicted, and headers are altered by hand to provoke refusals. The decoders return
 * 0 or 1 and fill a vector, width and height owned by the caller. Tests that load by name run in a
 * new current folder, because those names are relative, and the old folder is restored afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "frame/image_decode.h"
#include "frame/resource_pack.h"
#include "platform/sys/paths.h"
#include "test_files.h"

namespace {

// The block only points at the bytes, so the vector has to live until the decoder returns. Each
// call makes a new block and so reads from the start.
int DecodeMem(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out, int& w, int& h) {
  JpegMemoryBlock b;
  b.data = bytes.data();
  b.size = static_cast<uint32_t>(bytes.size());
  return DecodeJpeg(b, out, w, h);
}

}  // namespace

TEST(JpegDecode, ColourAndGreyFromMemoryAndFile) {
  std::vector<uint8_t> out;
  int w = 0, h = 0;
  auto colour = testfiles::MakeJpeg(33, 17, 3);
  ASSERT_EQ(DecodeMem(colour, out, w, h), 0);
  EXPECT_EQ(w, 33);
  EXPECT_EQ(h, 17);
  EXPECT_EQ(out.size(), size_t(100) * 17);  // 99 bytes a row, rounded up to even
  // The gradient runs red along x, green along y.
  EXPECT_LT(out[0], 20);
  // Byte 96 is the red value of x = 32, the last pixel of the first row.
  EXPECT_GT(out[(32) * 3], 235);
  EXPECT_GT(out[(16 * 33) * 3 + 1], 235);

  auto grey = testfiles::MakeJpeg(20, 10, 1);
  ASSERT_EQ(DecodeMem(grey, out, w, h), 0);
  // A row of 20 pixels takes 60 bytes, which is already even, so there is no padding and one
  // running index can cross the rows.
  for (int i = 0; i < w * h; ++i) {
    ASSERT_EQ(out[i * 3], out[i * 3 + 1]);
    ASSERT_EQ(out[i * 3], out[i * 3 + 2]);
  }
  EXPECT_GT(out[(w - 1) * 3], 235);  // the grey ramp survived the expansion

  std::string dir = testfiles::FreshFolder("jpegfile");
  testfiles::WriteFile(dir + "/c.jpg", colour);
  FILE* f = fopen((dir + "/c.jpg").c_str(), "rb");
  ASSERT_EQ(DecodeJpeg(f, out, w, h), 0);
  // Decoding from a handle leaves it open, and closing it stays with the caller.
  fclose(f);
  EXPECT_EQ(w, 33);
}

TEST(JpegDecode, BrokenAndTruncatedData) {
  std::vector<uint8_t> out;
  int w = 0, h = 0;
  EXPECT_EQ(DecodeMem({}, out, w, h), 1);                    // empty input
  EXPECT_EQ(DecodeMem({1, 2, 3, 4, 5}, out, w, h), 1);       // not a JPEG
  auto colour = testfiles::MakeJpeg(64, 64, 3);
  std::vector<uint8_t> cut(colour.begin(), colour.begin() + colour.size() / 2);
  EXPECT_EQ(DecodeMem(cut, out, w, h), 0);                   // premature end: still a picture
  EXPECT_EQ(w, 64);
  // Twenty bytes end before any picture data, so this fails where the half file above still
  // decodes.
  std::vector<uint8_t> headerOnly(colour.begin(), colour.begin() + 20);
  EXPECT_EQ(DecodeMem(headerOnly, out, w, h), 1);
  JpegMemoryBlock bad;
  bad.marker = 0;
  EXPECT_EQ(DecodeJpeg(bad, out, w, h), 1);
}

TEST(JpegDecode, SidesAboveTheCallersLimitAreRefusedFromTheHeader) {
  std::vector<uint8_t> out;
  int w = 0, h = 0;
  auto jpg = testfiles::MakeJpeg(40, 30, 3);
  JpegMemoryBlock b;
  b.data = jpg.data();
  b.size = static_cast<uint32_t>(jpg.size());
  // The width of 40 is one above the limit of 39. The call below shows that a side equal to the
  // limit is accepted.
  EXPECT_EQ(DecodeJpeg(b, out, w, h, 39), 1);
  EXPECT_TRUE(out.empty());
  // The same block is used again and the last attempt has moved its position, so it must be
  // rewound to the start of the data.
  b.position = 0;
  ASSERT_EQ(DecodeJpeg(b, out, w, h, 40), 0);
  EXPECT_EQ(w, 40);
  // A limit above the decoder's own is no wider than it.
  size_t sof = 0;
  // FF C0 is the marker of a baseline frame header. After it come two bytes of length, one of
  // precision, two of height and two of width, so the width is at sof + 7 and sof + 8, and the
  // loop bound keeps both inside the data.
  for (size_t i = 2; i + 8 < jpg.size() && !sof; ++i)
    if (jpg[i] == 0xFF && jpg[i + 1] == 0xC0) sof = i;
  ASSERT_NE(sof, 0u);
  jpg[sof + 7] = 0x40, jpg[sof + 8] = 0x01;  // width 16385
  b.position = 0;
  EXPECT_EQ(DecodeJpeg(b, out, w, h, 100000), 1);
}

class PictureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testfiles::FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    saved_ = plat::GetCurrentFolder();
    ASSERT_TRUE(plat::SetCurrentFolder(dir_));
  }
  void TearDown() override { plat::SetCurrentFolder(saved_); }
  std::string dir_, saved_;
};

TEST_F(PictureFiles, LoadImageRgbUsesJpgNameThenPackage) {
  auto small = testfiles::MakeJpeg(8, 8, 3);
  auto big = testfiles::MakeJpeg(16, 4, 3);
  // The pictures differ in width, 8 against 16, so the width alone tells which source was used.
  auto img = testfiles::MakePackage({{"Mapinfo0.jpg", std::string(big.begin(), big.end())}});
  ResourcePack pack(nullptr, img.data(), img.size());
  std::vector<uint8_t> out;
  int w = 0, h = 0;
  ASSERT_EQ(LoadImageRgb(&pack, "mapinfo0.bmp", out, w, h), 0);
  EXPECT_EQ(w, 16);  // from the package
  testfiles::WriteFile(dir_ + "/mapinfo0.jpg", small);
  ASSERT_EQ(LoadImageRgb(&pack, "mapinfo0.bmp", out, w, h), 0);
  EXPECT_EQ(w, 8);   // the same-name file comes first
  // A broken same-name file shadows the package: the lookup chain finds the
  // plain file again and the picture fails cleanly.
  testfiles::WriteFile(dir_ + "/mapinfo0.jpg", {0, 1, 2});
  EXPECT_EQ(LoadImageRgb(&pack, "mapinfo0.bmp", out, w, h), 1);
  EXPECT_TRUE(out.empty());
  // Without a dot there is no extension to replace with .jpg, so the load fails.
  EXPECT_EQ(LoadImageRgb(&pack, "noextension", out, w, h), 1);
  EXPECT_EQ(LoadImageRgb(&pack, "absent.bmp", out, w, h), 1);
}

TEST_F(PictureFiles, TgaAcceptsOnlyUncompressed32BitBottomUp) {
  // Builds the 18-byte TGA header: type 2 is uncompressed true colour, and width and height are
  // stored low byte first. The pixel bytes count up from 0, so a copied byte can be told by its
  // value.
  auto tga = [](uint8_t depth, uint8_t desc, int w, int h, size_t pixelBytes) {
    std::vector<uint8_t> b(18, 0);
    b[2] = 2;
    b[12] = static_cast<uint8_t>(w);
    b[13] = static_cast<uint8_t>(w >> 8);
    b[14] = static_cast<uint8_t>(h);
    b[15] = static_cast<uint8_t>(h >> 8);
    b[16] = depth;
    b[17] = desc;
    for (size_t i = 0; i < pixelBytes; ++i) b.push_back(static_cast<uint8_t>(i));
    return b;
  };
  std::vector<uint8_t> out;
  int w = 0, h = 0;
  testfiles::WriteFile(dir_ + "/ok.tga", tga(32, 8, 3, 2, 24));
  // The extension asked for does not matter, as it is replaced by .tga. The picture needs 3 x 2 x
  // 4 = 24 bytes.
  ASSERT_EQ(LoadTga("ok.bmp", out, w, h), 0);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  ASSERT_EQ(out.size(), 24u);
  EXPECT_EQ(out[23], 23);
  // Each case departs from the accepted file in one respect. 0x28 is the accepted 8 plus the 0x20
  // bit that marks rows stored from the top, and "short" holds 10 of the 24 bytes needed.
  struct Case { const char* file; std::vector<uint8_t> bytes; } refused[] = {
      {"topdown", tga(32, 0x28, 3, 2, 24)},
      {"depth24", tga(24, 8, 3, 2, 24)},
      {"short", tga(32, 8, 3, 2, 10)},
      // 18 bytes claiming 65535 x 65535: refused before 17 GB are asked for.
      {"huge", tga(32, 8, 65535, 65535, 0)},
  };
  for (auto& c : refused) {
    testfiles::WriteFile(dir_ + "/" + c.file + ".tga", c.bytes);
    EXPECT_EQ(LoadTga((std::string(c.file) + ".x").c_str(), out, w, h), 1) << c.file;
  }
  EXPECT_EQ(LoadTga("nodot", out, w, h), 1);
}

// The same pictures decoded by an independent tool agree with ours.
TEST(JpegDecode, AgreesWithIndependentDecoder) {
  const char* tool = "/usr/bin/convert";
  if (access(tool, X_OK) != 0) GTEST_SKIP() << "no independent decoder installed";
  std::string dir = testfiles::FreshFolder("jpegref");
  for (int comps : {3, 1}) {
    auto jpg = testfiles::MakeJpeg(45, 31, comps);
    std::string in = dir + "/p" + std::to_string(comps) + ".jpg";
    std::string raw = in + ".rgb";
    testfiles::WriteFile(in, jpg);
    // The tool writes bare 8-bit RGB without a header, so the file can be compared byte by byte.
    std::string cmd = std::string(tool) + " " + in + " -depth 8 rgb:" + raw;
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    std::vector<uint8_t> ref;
    FILE* f = fopen(raw.c_str(), "rb");
    ASSERT_TRUE(f);
    uint8_t buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) ref.insert(ref.end(), buf, buf + n);
    fclose(f);

    std::vector<uint8_t> out;
    int w = 0, h = 0;
    ASSERT_EQ(DecodeMem(jpg, out, w, h), 0);
    ASSERT_EQ(ref.size(), size_t(w) * h * 3);
    int worst = 0;
    for (size_t i = 0; i < ref.size(); ++i) worst = std::max(worst, std::abs(int(ref[i]) - int(out[i])));
    // Decoders may round a sample differently, so a difference of one level is let through.
    EXPECT_LE(worst, 1) << "components " << comps;
  }
}
