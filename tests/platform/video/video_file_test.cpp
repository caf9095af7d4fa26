// Video files made by the ffmpeg program from frames and sounds drawn here,
// read back through the platform's video reader.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "dataset/demo_video.h"
#include "dataset/file_writers.h"
#include "platform/sys/paths.h"
#include "platform/video/video_file.h"

namespace {

namespace fs = std::filesystem;

// 5-5-5 channels of a pixel, scaled to 0..255.
struct Rgb {
  int r, g, b;
};
Rgb Channels(uint16_t p) {
  return {((p >> 10) & 31) * 255 / 31, ((p >> 5) & 31) * 255 / 31, (p & 31) * 255 / 31};
}

// Frame i: the top half red, the bottom half blue, and a white marker
// column at x = 4 + 8 i, so that rows and frames can both be told apart.
dataset::VideoClip Pattern(int frames, int w, int h, bool sound) {
  dataset::VideoClip clip;
  clip.fps = 15;
  for (int i = 0; i < frames; ++i) {
    dataset::Picture p(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        dataset::Rgb c = y < h / 2 ? dataset::Rgb{0.9f, 0.1f, 0.1f} : dataset::Rgb{0.1f, 0.1f, 0.9f};
        if (x / 8 == i) c = {1, 1, 1};
        p.Set(x, y, c);
      }
    clip.frames.push_back(p);
  }
  if (sound) {
    clip.sound.channels = 2;
    clip.sound.rate = 22050;
    const int n = clip.sound.rate * frames / clip.fps;
    for (int i = 0; i < n; ++i) {
      clip.sound.samples.push_back(static_cast<int16_t>(i % 1000));      // left: a ramp
      clip.sound.samples.push_back(static_cast<int16_t>(-(i % 1000)));   // right: its negative
    }
  }
  return clip;
}

std::vector<uint8_t> Encode(const dataset::VideoClip& clip, const std::string& codec = "mpeg4") {
  std::string why;
  std::vector<uint8_t> avi = dataset::EncodeAvi(clip, &why, codec);
  EXPECT_FALSE(avi.empty()) << why;
  return avi;
}

// The frame whose marker column shows in a row of the picture, or -1.
int MarkerFrame(const uint16_t* pixels, int w, int y) {
  for (int x = 0; x < w; ++x) {
    const Rgb c = Channels(pixels[static_cast<size_t>(y) * w + x]);
    if (c.r > 200 && c.g > 200 && c.b > 200) return x / 8;
  }
  return -1;
}

TEST(VideoFileTest, PicturesComeTopRowFirstWhateverTheCodecStores) {
  // Uncompressed AVI pictures are stored bottom row first by classic
  // writers, top row first (a negative height) by others; coded ones top first.
  struct Case {
    const char* codec;
    bool bottomUp;
  };
  for (const Case& c : {Case{"rawvideo", true}, Case{"rawvideo", false}, Case{"mpeg4", false}}) {
    SCOPED_TRACE(::testing::Message() << c.codec << (c.bottomUp ? " bottom-up" : ""));
    std::vector<uint8_t> avi = Encode(Pattern(6, 64, 48, true), c.codec);
    if (c.bottomUp) {
      const std::vector<uint8_t> before = avi;
      avi = dataset::StoreBottomUp(avi);
      ASSERT_NE(avi, before);
    }
    std::string why;
    auto v = plat::VideoFile::OpenMemory(avi, &why);
    ASSERT_NE(v, nullptr) << why;
    ASSERT_TRUE(v->HasVideo());
    EXPECT_EQ(v->Video().width, 64);
    EXPECT_EQ(v->Video().height, 48);
    EXPECT_EQ(v->Video().length, 6);
    EXPECT_EQ(static_cast<double>(v->Video().rate) / v->Video().scale, 15.0);
    const uint16_t* f = v->Frame(v->Video().start + 3);
    ASSERT_NE(f, nullptr);
    const Rgb top = Channels(f[2 * 64 + 50]), bottom = Channels(f[45 * 64 + 50]);
    EXPECT_GT(top.r, 180);
    EXPECT_LT(top.b, 70);
    EXPECT_GT(bottom.b, 180);
    EXPECT_LT(bottom.r, 70);
    EXPECT_EQ(MarkerFrame(f, 64, 10), 3);
    EXPECT_EQ(f[0] & 0x8000, 0);
  }
}

TEST(VideoFileTest, FramesOnDemandForwardAndBack) {
  std::string why;
  auto v = plat::VideoFile::OpenMemory(Encode(Pattern(8, 64, 48, true)), &why);
  ASSERT_NE(v, nullptr) << why;
  for (int n : {0, 1, 5, 7, 2, 2, 6, 0}) {
    const uint16_t* f = v->Frame(n);
    ASSERT_NE(f, nullptr) << n;
    EXPECT_EQ(MarkerFrame(f, 64, 10), n);
  }
  EXPECT_EQ(v->Frame(-1), nullptr);
  EXPECT_EQ(v->Frame(8), nullptr);
  EXPECT_NE(v->Frame(7), nullptr);  // a refused number leaves the reader usable
}

TEST(VideoFileTest, SoundReadsBackAsThePcmWritten) {
  std::string why;
  const dataset::VideoClip clip = Pattern(6, 32, 32, true);
  auto v = plat::VideoFile::OpenMemory(Encode(clip), &why);
  ASSERT_NE(v, nullptr) << why;
  ASSERT_TRUE(v->HasAudio());
  v->WaitForAudio();
  ASSERT_TRUE(v->AudioComplete());
  const plat::WaveFormat f = v->Audio().format;
  EXPECT_EQ(f.channels, 2);
  EXPECT_EQ(f.bitsPerSample, 16);
  EXPECT_EQ(f.samplesPerSec, 22050u);
  EXPECT_EQ(f.blockAlign, 4);
  EXPECT_EQ(v->Audio().length, static_cast<int64_t>(clip.sound.samples.size() / 2));
  std::vector<int16_t> got(2 * 300);
  ASSERT_EQ(v->ReadAudio(1900, 300, reinterpret_cast<uint8_t*>(got.data()), got.size() * 2), 300);
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(got[2 * i], clip.sound.samples[2 * (1900 + i)]) << i;
    ASSERT_EQ(got[2 * i + 1], clip.sound.samples[2 * (1900 + i) + 1]) << i;
  }
  // At the end fewer blocks come; past it none; the output's size bounds the read.
  const int64_t length = v->Audio().length;
  EXPECT_EQ(v->ReadAudio(length - 10, 300, reinterpret_cast<uint8_t*>(got.data()), got.size() * 2), 10);
  EXPECT_EQ(v->ReadAudio(length, 300, reinterpret_cast<uint8_t*>(got.data()), got.size() * 2), 0);
  EXPECT_EQ(v->ReadAudio(0, 300, reinterpret_cast<uint8_t*>(got.data()), 40), 10);
}

TEST(VideoFileTest, DamagedFilesAreRefusedOrLoseTheirBrokenStream) {
  const std::vector<uint8_t> good = Encode(Pattern(6, 64, 48, true));
  ASSERT_GT(good.size(), 4000u);
  std::vector<uint8_t> noise(5000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 7919u >> 3);
  std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 600);
  std::vector<uint8_t> scrambled = good;
  for (size_t i = 2000; i < scrambled.size(); i += 3) scrambled[i] ^= 0x5A;
  std::vector<uint8_t> hugeFrame = good;
  // The stream header's frame size, made absurd (both the main and the
  // stream header say 64 x 48 as little-endian words).
  for (size_t i = 0; i + 8 <= 400; ++i)
    if (hugeFrame[i] == 64 && hugeFrame[i + 1] == 0 && hugeFrame[i + 4] == 48 && hugeFrame[i + 5] == 0) {
      hugeFrame[i + 2] = 0x40;  // 64 + 0x400000
      hugeFrame[i + 6] = 0x40;
    }
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"noise", noise},
      {"riff without a body", {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0x7F, 'A', 'V', 'I', ' '}},
      {"the headers only", headerOnly},
      {"cut in half", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
      {"scrambled frames", scrambled},
      {"absurd frame size", hugeFrame},
  };
  // Files that name other files or addresses are not followed.
  for (const char* text : {"#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n/etc/hostname\n#EXT-X-ENDLIST\n",
                           "ffconcat version 1.0\nfile /etc/hostname\n"}) {
    std::string why;
    EXPECT_EQ(plat::VideoFile::OpenMemory(std::vector<uint8_t>(text, text + std::strlen(text)), &why),
              nullptr)
        << text;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    auto v = plat::VideoFile::OpenMemory(c.bytes, &why);
    if (!v) {
      EXPECT_FALSE(why.empty());
      continue;
    }
    // What opens holds only what decodes, and every read stays in bounds.
    EXPECT_TRUE(v->HasVideo() || v->HasAudio());
    if (v->HasVideo()) {
      EXPECT_LE(v->Video().width, 4096);
      for (int64_t n = 0; n < std::min<int64_t>(v->Video().length, 8); ++n) v->Frame(n);
    }
    uint8_t buffer[256];
    v->ReadAudio(0, 1000, buffer, sizeof buffer);
    v->WaitForAudio();
    v->ReadAudio(0, 1000, buffer, sizeof buffer);
  }
}

// A file cut short holds fewer frames than its head claims: the first frame
// past its real end is found missing once, and from then on every frame
// past it fails at once, decoding nothing, while the frames it holds still come.
TEST(VideoFileTest, FramesPastTheRealEndOfACutFileFailWithoutDecoding) {
  const std::vector<uint8_t> whole = Encode(Pattern(24, 8 * 24, 16, true), "rawvideo");
  std::string why;
  auto v = plat::VideoFile::OpenMemory(std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2), &why);
  ASSERT_NE(v, nullptr) << why;
  ASSERT_EQ(v->Video().length, 24);  // the head's claim
  int64_t held = 0;
  while (held < 24 && v->Frame(held)) ++held;
  ASSERT_GT(held, 4);
  ASSERT_LT(held, 24);
  EXPECT_EQ(v->Video().length, held);  // the real end, found
  const int64_t decoded = v->FramesDecoded();
  for (int64_t n = held; n < 24; ++n) EXPECT_EQ(v->Frame(n), nullptr) << n;
  EXPECT_EQ(v->FramesDecoded(), decoded);
  // Back to the start and through what the file holds, each as the whole file shows it.
  for (int64_t n = 0; n < held; ++n) {
    const uint16_t* f = v->Frame(n);
    ASSERT_NE(f, nullptr) << n;
    EXPECT_EQ(MarkerFrame(f, 8 * 24, 2), n);
  }
}

// The sound is decoded by a thread of the file's own: what is read while it
// runs is the track's start as the whole track has it, and a file let go
// in the middle of its decoding stops it.
TEST(VideoFileTest, SoundReadWhileItIsDecodedIsTheTracksOwn) {
  dataset::VideoClip clip = Pattern(2, 32, 32, false);
  clip.sound.channels = 2;
  clip.sound.rate = 22050;
  for (int i = 0; i < 22050 * 30; ++i) {  // 30 s: 2.6 MB of PCM, several storage blocks
    clip.sound.samples.push_back(static_cast<int16_t>(i % 30011));
    clip.sound.samples.push_back(static_cast<int16_t>(-(i % 30011)));
  }
  const std::vector<uint8_t> avi = Encode(clip, "rawvideo");
  std::string why;
  for (int round = 0; round < 3; ++round) {
    auto early = plat::VideoFile::OpenMemory(avi, &why);  // dropped at once, mid-decode
    ASSERT_NE(early, nullptr) << why;
  }
  auto v = plat::VideoFile::OpenMemory(avi, &why);
  ASSERT_NE(v, nullptr) << why;
  ASSERT_TRUE(v->HasAudio());
  std::vector<int16_t> got(2 * 4096);
  int64_t at = 0;
  bool complete = false;
  while (!complete) {
    complete = v->AudioComplete();  // read before the length: a final length is final
    const int64_t length = v->Audio().length;
    ASSERT_GE(length, at);
    while (at < length) {
      const int64_t n = v->ReadAudio(at, 4096, reinterpret_cast<uint8_t*>(got.data()), got.size() * 2);
      ASSERT_GT(n, 0);
      for (int64_t i = 0; i < n; ++i) {
        ASSERT_EQ(got[2 * i], clip.sound.samples[2 * (at + i)]) << at + i;
        ASSERT_EQ(got[2 * i + 1], clip.sound.samples[2 * (at + i) + 1]) << at + i;
      }
      at += n;
    }
  }
  EXPECT_EQ(at, 22050 * 30);
}

// Only regular files are opened: a FIFO would hold the caller in the open
// until something writes to it.
TEST(VideoFileTest, AFifoIsRefusedWithoutWaiting) {
  const fs::path dir = fs::temp_directory_path() / ("video_fifo_" + std::to_string(getpid()));
  fs::create_directories(dir);
  ASSERT_EQ(mkfifo((dir / "pipe.avi").c_str(), 0600), 0);
  ASSERT_TRUE(plat::SetCurrentFolder(dir.string()));
  std::string why;
  EXPECT_EQ(plat::VideoFile::Open("pipe.avi", &why), nullptr);
  EXPECT_NE(why.find("pipe.avi: not a regular file"), std::string::npos) << why;
  EXPECT_EQ(plat::VideoFile::Open(dir.string(), &why), nullptr);  // nor a folder
  fs::remove_all(dir);
}

TEST(VideoFileTest, OpensFilesByTheResolversRules) {
  const fs::path dir = fs::temp_directory_path() / ("video_file_" + std::to_string(getpid()));
  fs::create_directories(dir);
  ASSERT_TRUE(dataset::WriteBytes((dir / "Start.AVI").string(), Encode(Pattern(4, 32, 32, true))));
  ASSERT_TRUE(plat::SetCurrentFolder(dir.string()));
  std::string why;
  EXPECT_NE(plat::VideoFile::Open("start.avi", &why), nullptr) << why;
  EXPECT_EQ(plat::VideoFile::Open("absent.avi", &why), nullptr);
  EXPECT_NE(why.find("absent.avi"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
