// The video texture driven by a clock of the test's own: which frame the
// screen's texture shows when, how the sound buffers are refilled (heard
// through the sound device's loopback output), and what damaged files do.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "dataset/demo_video.h"
#include "dataset/file_writers.h"
#include "dataset/textures.h"
#include "frame/input_state.h"
#include "frame/sound_manager.h"
#include "frame/texture_registry.h"
#include "platform/sys/clock.h"
#include "platform/sys/paths.h"
#include "roomview/room_object.h"
#include "roomview/room_viewer.h"
#include "roomview/video_texture.h"
#include "tests/world/offscreen_framework.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrameW = 160, kFrameH = 120, kFrames = 40;

// Frame i: top half red, bottom half blue, and two grey patches that spell
// i: patch A (frame x 8..23) holds i % 8, patch B (x 32..47) i / 8, in steps
// of 32 grey levels, which 5-bit pixels keep exactly.
dataset::Picture PatternFrame(int i, int w, int h) {
  dataset::Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      dataset::Rgb c = y < h / 2 ? dataset::Rgb{1, 0, 0} : dataset::Rgb{0, 0, 1};
      const float a = static_cast<float>(i % 8 * 32) / 255.0f, b = static_cast<float>(i / 8 * 32) / 255.0f;
      if (y >= 8 && y < 24 && x >= 8 && x < 24) c = {a, a, a};
      if (y >= 8 && y < 24 && x >= 32 && x < 48) c = {b, b, b};
      p.Set(x, y, c);
    }
  return p;
}

// The sound: stereo 16-bit at 22050 Hz, left a 441 Hz tone whose level
// switches every half second between loud and quiet, right silent.
dataset::Sound PatternSound(double seconds) {
  dataset::Sound s;
  s.channels = 2;
  s.rate = 22050;
  const int n = static_cast<int>(seconds * s.rate);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / s.rate;
    const double level = static_cast<int>(t * 2) % 2 == 0 ? 0.6 : 0.06;
    s.samples.push_back(static_cast<int16_t>(std::lround(level * 32000 * std::sin(2 * M_PI * 441 * t))));
    s.samples.push_back(0);
  }
  return s;
}

std::vector<uint8_t> PatternAvi(int frames, bool sound, bool video = true, int w = kFrameW,
                                int h = kFrameH, const std::string& audioCodec = "pcm_s16le") {
  dataset::VideoClip clip;
  clip.fps = 15;
  for (int i = 0; i < frames; ++i) clip.frames.push_back(PatternFrame(i, w, h));
  if (sound) clip.sound = PatternSound(static_cast<double>(frames) / clip.fps);
  std::string why;
  // Uncompressed frames stored bottom row first, as classic writers store them.
  std::vector<uint8_t> avi = dataset::StoreBottomUp(dataset::EncodeAvi(clip, &why, "rawvideo", audioCodec));
  EXPECT_FALSE(avi.empty()) << why;
  if (!video && !avi.empty()) {
    // The same sound without a picture: a wave file, which the reader opens too.
    return dataset::EncodeWave(clip.sound);
  }
  return avi;
}

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// A texel of the screen's texture as 8-bit channels.
Rgb Texel(plat::Surface* s, int x, int y) {
  plat::LockedRect lr;
  EXPECT_EQ(s->Lock(nullptr, &lr), plat::kOk);
  uint32_t v = 0;
  const uint32_t bytes = plat::BytesPerPixel(s->Layout());
  std::memcpy(&v, lr.bits + y * lr.pitch + x * bytes, bytes);
  s->Unlock();
  switch (s->Layout()) {
    case plat::PixelLayout::kRgb565:
      return {int(v >> 11 & 31) * 255 / 31, int(v >> 5 & 63) * 255 / 63, int(v & 31) * 255 / 31};
    case plat::PixelLayout::kArgb1555:
      return {int(v >> 10 & 31) * 255 / 31, int(v >> 5 & 31) * 255 / 31, int(v & 31) * 255 / 31};
    case plat::PixelLayout::kArgb4444:
      return {int(v >> 8 & 15) * 17, int(v >> 4 & 15) * 17, int(v & 15) * 17};
    default:
      return {int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)};
  }
}

class VideoTextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    while (gUsedTextureSlotCount > 0) ReleaseTextureSlot(gUsedTextureSlots[0]);
    ResetTextureSlots();
    data_ = fs::temp_directory_path() / ("video_texture_" + std::to_string(getpid()));
    fs::remove_all(data_);
    fs::create_directories(data_);
    ASSERT_TRUE(dataset::WriteBytes((data_ / "videotex.bmp").string(),
                                    dataset::EncodeBitmap24(dataset::VideoCard(256))));
    ASSERT_TRUE(plat::SetCurrentFolder(data_.string()));
    ASSERT_TRUE(off_.Open("VideoTextureTestClass", 64, 64));
    video_ = TheVideoTexture();
    ASSERT_NE(video_, nullptr);
    screen_ = video_->ScreenSurface();
    ASSERT_NE(screen_, nullptr);
    ASSERT_EQ(screen_->Width(), 256u);
    plat::SetTickSourceForTesting([this] { return now_; });
  }
  void TearDown() override {
    video_->Close();
    plat::SetTickSourceForTesting(nullptr);
    gSoundManager.Release();
    off_.Close();
    fs::remove_all(data_);
  }

  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(dataset::WriteBytes((data_ / name).string(), bytes));
  }

  // The frame the texture shows, read from its patches (frame at (48, 68)).
  int ShownFrame() {
    const Rgb a = Texel(screen_, 48 + 12, 68 + 12), b = Texel(screen_, 48 + 36, 68 + 12);
    return (a.g + 16) / 32 + 8 * ((b.g + 16) / 32);
  }

  // A house frame: the screen drawn, then the update.
  int Frame() {
    video_->screenDrawn = 1;
    return video_->Update();
  }

  // A loopback sound device as the sound manager's, its listener at the
  // origin facing +z, the video's left buffer 5 to the left, its right one 5
  // to the right (where the screen's speaker objects would move them).
  void OpenLoopbackSound() {
    plat::SoundDeviceOptions o;
    o.output = plat::SoundOutput::kLoopback;
    o.sampleRate = 22050;
    std::string why;
    gSoundManager.directSound = plat::SoundDevice::Open(o, &why);
    ASSERT_NE(gSoundManager.directSound, nullptr) << why;
    gSoundManager.namedBuffers.resize(kNamedSlotCount);
  }
  void PlaceSpeakers() {
    ASSERT_NE(video_->leftBuffer, nullptr);
    video_->leftBuffer->SetPosition(-5, 0, 0, plat::DS3D_IMMEDIATE);
    video_->rightBuffer->SetPosition(5, 0, 0, plat::DS3D_IMMEDIATE);
  }

  uint32_t now_ = 100000;
  fs::path data_;
  OffscreenFramework off_;
  VideoTexture* video_ = nullptr;
  plat::Surface* screen_ = nullptr;
};

TEST_F(VideoTextureTest, FramesShowAtTheirTimesEachOnceAndTheVideoLoops) {
  Write("clip.avi", PatternAvi(kFrames, true));
  ASSERT_EQ(video_->Open("clip.avi"), 0);
  ASSERT_EQ(gVideoOpen, 1);
  ASSERT_NE(video_->videoStream, nullptr);
  // Not drawn this frame: the picture is not refreshed.
  EXPECT_EQ(video_->Update(), 0);
  EXPECT_EQ(video_->framesShown, 0);
  const uint32_t opened = now_;
  for (uint32_t ms = 0; ms <= 2000; ms += 10) {
    now_ = opened + ms;
    ASSERT_EQ(Frame(), 0) << ms;
    ASSERT_EQ(ShownFrame(), static_cast<int>(ms * 15 / 1000)) << ms;
  }
  EXPECT_EQ(ShownFrame(), 30);              // two seconds in
  EXPECT_EQ(video_->framesShown, 31);       // frames 0 to 30, each copied once
  // A long frame passes frames by; the one due is shown.
  now_ = opened + 2400;
  ASSERT_EQ(Frame(), 0);
  EXPECT_EQ(ShownFrame(), 36);
  EXPECT_EQ(video_->framesShown, 32);
  // Past the last frame (39, due until 2.667 s) both picture and sound start
  // again: frame 0 now, its sound refilled from the start.
  video_->fillState = 1;
  video_->audioPosition = 777;
  now_ = opened + 2700;
  ASSERT_EQ(Frame(), 0);
  EXPECT_EQ(ShownFrame(), 0);
  EXPECT_EQ(video_->fillState, 0);
  EXPECT_EQ(video_->audioPosition, 0u);
  now_ += 70;
  ASSERT_EQ(Frame(), 0);
  EXPECT_EQ(ShownFrame(), 1);
}

// A file cut in half still claims all its frames: the first one missing
// fails its update once, the video starts again from there, and no later
// update decodes the file again to look for frames that are not there.
TEST_F(VideoTextureTest, ACutFileRestartsAtItsRealEndAndDecodesNoMissingFrameTwice) {
  const std::vector<uint8_t> whole = PatternAvi(kFrames, true);
  Write("cut.avi", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2));
  ASSERT_EQ(video_->Open("cut.avi"), 0);
  ASSERT_EQ(video_->videoInfo.length, kFrames);
  const uint32_t opened = now_;
  int failures = 0, lastShown = 0, restarts = 0;
  for (uint32_t ms = 0; ms <= 8000; ms += 10) {
    now_ = opened + ms;
    const int result = Frame();
    if (result != 0) {
      ASSERT_EQ(result, plat::E_FAIL);
      ++failures;
      continue;
    }
    if (ShownFrame() < lastShown) ++restarts;
    lastShown = ShownFrame();
  }
  const int64_t held = video_->videoInfo.length;
  ASSERT_GT(held, 4);
  ASSERT_LT(held, kFrames);
  EXPECT_EQ(failures, 1);  // found missing once
  EXPECT_GE(restarts, 8000 * 15 / 1000 / held - 1);
  // Each pass decodes what the file holds: 8 s of a clip of `held` frames.
  EXPECT_LE(video_->media->FramesDecoded(), (8000 * 15 / 1000 / held + 2) * held);
}

TEST_F(VideoTextureTest, RowsShowTheRightWayUpCentredOnTheTexture) {
  Write("clip.avi", PatternAvi(3, true));
  ASSERT_EQ(video_->Open("clip.avi"), 0);
  ASSERT_EQ(Frame(), 0);
  // A 160 x 120 frame on the 256 x 256 texture lands at (48, 68): its top
  // rows (red) above its bottom rows (blue), blank round it.
  const Rgb top = Texel(screen_, 48 + 100, 68 + 2), bottom = Texel(screen_, 48 + 100, 68 + 117);
  EXPECT_GT(top.r, 200);
  EXPECT_LT(top.b, 40);
  EXPECT_GT(bottom.b, 200);
  EXPECT_LT(bottom.r, 40);
  const Rgb corner = Texel(screen_, 48, 68), above = Texel(screen_, 48, 67), left = Texel(screen_, 47, 68);
  EXPECT_GT(corner.r, 200);
  EXPECT_EQ(above.r + above.g + above.b, 0);
  EXPECT_EQ(left.r + left.g + left.b, 0);
}

TEST(VideoFrameCopyTest, CentresAndConvertsIntoEveryColourFormat) {
  // A 320 x 240 frame on a 256 x 256 surface shows its middle 256 columns
  // from column 32 (and rows 0 to 239 from row 8); a 160 x 120 frame lands
  // at (48, 68).
  struct Case {
    int w, h;
    int frameX, frameY, surfaceX, surfaceY;
  };
  for (const Case& c : {Case{320, 240, 32, 0, 0, 8}, Case{160, 120, 0, 0, 48, 68}}) {
    std::vector<uint16_t> frame(static_cast<size_t>(c.w) * c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        frame[static_cast<size_t>(y) * c.w + x] = static_cast<uint16_t>((x & 31) << 10 | (y & 31));
    for (plat::PixelLayout layout : {plat::PixelLayout::kRgb565, plat::PixelLayout::kArgb1555,
                                     plat::PixelLayout::kXrgb8888}) {
      SCOPED_TRACE(static_cast<int>(layout));
      plat::SurfaceDesc d;
      d.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
      d.width = d.height = 256;
      d.pixelFormat = plat::PixelFormatOf(layout);
      d.caps = plat::DDSCAPS_OFFSCREENPLAIN | plat::DDSCAPS_SYSTEMMEMORY;
      std::unique_ptr<plat::Surface> s;
      ASSERT_EQ(plat::Surface::Create(d, &s), plat::kOk);
      s->ColorFill(nullptr, 0);
      plat::LockedRect lr;
      ASSERT_EQ(s->Lock(nullptr, &lr), plat::kOk);
      CopyFrameToSurface(frame.data(), c.w, c.h, s.get(), lr);
      ASSERT_EQ(s->Unlock(), plat::kOk);
      // The surface's pixel at the frame's (frameX + 5, frameY + 3).
      const Rgb got = Texel(s.get(), c.surfaceX + 5, c.surfaceY + 3);
      const int r = (c.frameX + 5) & 31, b = (c.frameY + 3) & 31;
      EXPECT_EQ(got.r, r * 255 / 31);
      EXPECT_EQ(got.b, b * 255 / 31);
      EXPECT_EQ(got.g, 0);
      if (c.surfaceX > 0) {
        const Rgb outside = Texel(s.get(), c.surfaceX - 1, c.surfaceY + 3);
        EXPECT_EQ(outside.r + outside.g + outside.b, 0);
      }
      if (layout == plat::PixelLayout::kRgb565) {
        // 5-5-5 widened to 5-6-5: red and blue keep their bits, green doubles.
        ASSERT_EQ(s->Lock(nullptr, &lr), plat::kOk);
        uint16_t p;
        std::memcpy(&p, lr.bits + (c.surfaceY + 3) * lr.pitch + (c.surfaceX + 5) * 2, 2);
        s->Unlock();
        EXPECT_EQ(p, static_cast<uint16_t>(r << 11 | b));
      }
    }
  }
}

TEST_F(VideoTextureTest, SoundIsRefilledHalfByHalfAndHeardFromTheLeft) {
  OpenLoopbackSound();
  Write("clip.avi", PatternAvi(75, true));  // five seconds
  ASSERT_EQ(video_->Open("clip.avi"), 0);
  video_->media->WaitForAudio();  // the sound's own thread, done before the clock starts
  PlaceSpeakers();
  ASSERT_EQ(gSoundManager.namedBuffers[kVideoLeftSlot].get(), video_->leftBuffer);
  ASSERT_EQ(gSoundManager.namedBuffers[kVideoRightSlot].get(), video_->rightBuffer);
  const uint32_t bytes = video_->bufferBytes;
  ASSERT_EQ(bytes, 22050u * 2);  // one second of one channel
  const uint32_t chunk = bytes / 4;  // samples in half a buffer
  // Render 3.5 seconds in frames of 1/30 s, updating before each.
  plat::SoundDevice& device = *gSoundManager.directSound;
  constexpr int kStep = 735;
  std::vector<float> out(2 * kStep);
  std::vector<double> left(7), right(7);  // energy per half second
  std::vector<int> fills;
  int lastState = -1;
  for (int step = 0; step < 105; ++step) {
    ASSERT_EQ(Frame(), 0);
    if (video_->fillState != lastState) {
      fills.push_back(video_->fillState);
      lastState = video_->fillState;
    }
    ASSERT_TRUE(device.Render(out.data(), kStep));
    const int half = step / 15;
    for (int i = 0; i < kStep; ++i) {
      left[half] += out[2 * i] * out[2 * i];
      right[half] += out[2 * i + 1] * out[2 * i + 1];
    }
    now_ += 33;
  }
  // First fill, then the halves in turn: 2, 1, 2, 1, ...
  ASSERT_GE(fills.size(), 6u);
  EXPECT_EQ(fills[0], 2);
  for (size_t i = 1; i < fills.size(); ++i) EXPECT_NE(fills[i], fills[i - 1]);
  // Two chunks of half a second at the start, then one each time the play
  // cursor passes a half: eight by 3.5 seconds.
  EXPECT_EQ(video_->audioPosition % chunk, 0u);
  EXPECT_GE(video_->audioPosition, 7 * chunk);
  EXPECT_LE(video_->audioPosition, 9 * chunk);
  // Heard in step with the source: loud and quiet half seconds in turn,
  // from the left.
  for (int h = 0; h < 7; ++h) {
    SCOPED_TRACE(h);
    EXPECT_GT(left[h], 20 * right[h] + 1e-9);
    if (h % 2 == 0 && h + 1 < 7) {
      EXPECT_GT(left[h], 8 * left[h + 1]);
    }
  }
}

TEST_F(VideoTextureTest, MonoEightBitSoundPlaysTheSameFromBothBuffers) {
  OpenLoopbackSound();
  dataset::VideoClip clip;
  clip.fps = 15;
  for (int i = 0; i < 15; ++i) clip.frames.push_back(PatternFrame(i, 32, 32));
  clip.sound.channels = 1;
  for (int i = 0; i < 22050; ++i)
    clip.sound.samples.push_back(static_cast<int16_t>(20000 * std::sin(2 * M_PI * 441 * i / 22050.0)));
  std::string why;
  const std::vector<uint8_t> avi = dataset::EncodeAvi(clip, &why, "rawvideo", "pcm_u8");
  ASSERT_FALSE(avi.empty()) << why;
  Write("mono.avi", avi);
  ASSERT_EQ(video_->Open("mono.avi"), 0);
  video_->media->WaitForAudio();
  EXPECT_EQ(video_->audioFormat.bitsPerSample, 8);
  EXPECT_EQ(video_->audioFormat.channels, 1);
  PlaceSpeakers();
  std::vector<float> out(2 * 4410);
  double l = 0, r = 0;
  for (int step = 0; step < 5; ++step) {
    ASSERT_EQ(Frame(), 0);
    ASSERT_TRUE(gSoundManager.directSound->Render(out.data(), 4410));
    for (int i = 0; i < 4410; ++i) l += out[2 * i] * out[2 * i], r += out[2 * i + 1] * out[2 * i + 1];
  }
  EXPECT_GT(l, 1.0);
  EXPECT_NEAR(l / r, 1.0, 0.05);  // the same level from the left and from the right
}

TEST_F(VideoTextureTest, FilesThatCannotPlayLeaveTheScreenBlankAndPlayNothing) {
  OpenLoopbackSound();
  Write("good.avi", PatternAvi(6, true));
  Write("silent.avi", PatternAvi(6, false));
  Write("soundonly.wav", PatternAvi(6, true, false));
  const std::vector<uint8_t> good = PatternAvi(6, true);
  Write("cut.avi", std::vector<uint8_t>(good.begin(), good.begin() + 700));
  Write("text.avi", std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'v', 'i', 'd', 'e', 'o'});
  Write("empty.avi", {});
  struct Case {
    const char* file;
    int open;  // Open's answer
  };
  for (const Case& c : {Case{"absent.avi", 1}, Case{"empty.avi", 1}, Case{"text.avi", 1},
                        Case{"cut.avi", 1}, Case{"silent.avi", 0}, Case{"soundonly.wav", 0}}) {
    SCOPED_TRACE(c.file);
    // Whatever the screen showed before goes blank.
    screen_->ColorFill(nullptr, 0xFFFFFFFF);
    EXPECT_EQ(video_->Open(c.file), c.open);
    EXPECT_EQ(gVideoOpen, 0);
    EXPECT_EQ(video_->videoStream, nullptr);
    EXPECT_EQ(gSoundManager.namedBuffers[kVideoLeftSlot], nullptr);
    EXPECT_EQ(gSoundManager.namedBuffers[kVideoRightSlot], nullptr);
    const Rgb middle = Texel(screen_, 128, 128);
    EXPECT_EQ(middle.r + middle.g + middle.b, 0);
    EXPECT_EQ(Frame(), 1);  // nothing open: the frame goes on at once
    EXPECT_EQ(video_->Close(), 1);
  }
  // A file that cannot be opened while another plays changes nothing.
  ASSERT_EQ(video_->Open("good.avi"), 0);
  ASSERT_EQ(Frame(), 0);
  EXPECT_EQ(video_->Open("text.avi"), 1);
  EXPECT_EQ(gVideoOpen, 1);
  EXPECT_NE(video_->videoStream, nullptr);
  EXPECT_NE(gSoundManager.namedBuffers[kVideoLeftSlot], nullptr);
  EXPECT_EQ(video_->Close(), 0);
  EXPECT_EQ(gVideoOpen, 0);
  EXPECT_EQ(gSoundManager.namedBuffers[kVideoLeftSlot], nullptr);
}

TEST_F(VideoTextureTest, AClickOnTheScreenStartsAndStopsStartAvi) {
  Write("start.avi", PatternAvi(6, true));
  RoomViewer& v = gRoomViewer;
  RoomObject screen;
  screen.model = kObjectVideoScreen;
  v.drawnObjects = {&screen};
  v.drawnRects = {{10, 10, 50, 40}};
  v.drawnCount = 1;
  auto click = [&] {
    gInput.leftButtonReleased = 1;
    v.Pick(30, 25);
  };
  click();
  EXPECT_EQ(v.hovered, &screen);
  EXPECT_EQ(gInput.leftButtonReleased, 0);
  EXPECT_EQ(gVideoOpen, 1);
  click();
  EXPECT_EQ(gVideoOpen, 0);
  click();
  EXPECT_EQ(gVideoOpen, 1);
  v.drawnObjects.clear();
  v.drawnRects.clear();
  v.drawnCount = 0;
  v.hovered = nullptr;
}

}  // namespace
