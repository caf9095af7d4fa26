// Clip poses, the key editor's choice of key, and the animation-key file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "frame/input_state.h"
#include "platform/sys/paths.h"
#include "roomview/animation_library.h"
#include "world/scene_world.h"

namespace {

// A key moving along x only, so the pose's translation shows the value.
AnimationKey Key(float time, float x) {
  AnimationKey k{};
  k[0] = time;
  k[1] = x;
  return k;
}

float PoseX(const Matrix4& m) { return m.m[3][0]; }

AnimationClip ClipOf(std::initializer_list<AnimationKey> keys) {
  AnimationClip c;
  size_t i = 0;
  for (const AnimationKey& k : keys) c.tracks[0][i++] = k;
  // The rest fall below the last time and end the track.
  for (; i < kTrackKeys; ++i) c.tracks[0][i] = Key(-1.0f, 99.0f);
  return c;
}

TEST(AnimationClip, PosesAlongATrack) {
  // Times 0, 10, 20 and then 5: the track ends at key 2.
  const AnimationClip c = ClipOf({Key(0, 0), Key(10, 1), Key(20, 3), Key(5, 50)});
  struct Case {
    float seconds, x;
    int finished;
  } cases[] = {
      {0.0f, 0.0f, 0},   // at the first key's time: interpolating toward key 1 from key 0
      {0.5f, 0.5f, 0},   // halfway between keys 0 and 1
      {1.5f, 2.0f, 0},   // halfway between keys 1 and 2
      {2.5f, 3.0f, 1},   // past key 2, before the falling key: key 2, finished
      {100.0f, 3.0f, 1}, // long after: holds key 2
  };
  for (const Case& k : cases) {
    int finished = -1;
    const Matrix4 m = c.Transform(0, k.seconds, &finished);
    EXPECT_NEAR(PoseX(m), k.x, 2e-3) << k.seconds;
    EXPECT_EQ(finished, k.finished) << k.seconds;
  }
}

TEST(AnimationClip, BeforeTheFirstKeyAllRisingAndUnknownTracks) {
  AnimationClip rising;
  for (int i = 0; i < kTrackKeys; ++i) rising.tracks[1][i] = Key(5.0f + i, static_cast<float>(i));
  int finished = -1;
  // Before key 0's time: the identity, not finished.
  EXPECT_EQ(PoseX(rising.Transform(1, 0.1f, &finished)), 0.0f);
  EXPECT_EQ(finished, 0);
  // Past the tenth key: key 9, finished.
  EXPECT_FLOAT_EQ(PoseX(rising.Transform(1, 10.0f, &finished)), 9.0f);
  EXPECT_EQ(finished, 1);
  // A track the clip does not have: identity, finished (a door then settles).
  for (int track : {-1, 5, 1000}) {
    finished = 0;
    EXPECT_EQ(PoseX(rising.Transform(track, 1.0f, &finished)), 0.0f);
    EXPECT_EQ(finished, 1);
  }
}

TEST(AnimationClip, KeyPoseTurnsThenMoves) {
  // Turned about z, then x, then y, then moved: each turn acts on the
  // result of the one before, the move comes last.
  float v[kKeyValues] = {0, 1, 2, 3, 0.3f, 0.5f, 0.7f};
  const Vector3 p{1, 0.5f, -2};
  Vector3 want = TransformPoint(p, MakeRotationZ(0.7f));
  want = TransformPoint(want, MakeRotationX(0.5f));
  want = TransformPoint(want, MakeRotationY(0.3f));
  const Vector3 got = TransformPoint(p, KeyMatrix(v));
  EXPECT_NEAR(got.x, want.x + 1, 1e-5);
  EXPECT_NEAR(got.y, want.y + 2, 1e-5);
  EXPECT_NEAR(got.z, want.z + 3, 1e-5);
}

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = {gWorld.editRadius, gWorld.editHeight, gEditOptionM1, gEditOptionM2, gEditOptionM3};
    dir_ = std::filesystem::temp_directory_path() / ("anim-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    gWorld.editRadius = saved_[0], gWorld.editHeight = saved_[1];
    gEditOptionM1 = saved_[2], gEditOptionM2 = saved_[3], gEditOptionM3 = saved_[4];
    gInput = InputState();
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const char* name) { return (dir_ / name).string(); }
  static void AddClips(AnimationLibrary& lib, int n) {
    for (int c = 0; c < n; ++c) {
      auto clip = std::make_unique<AnimationClip>();
      for (int t = 0; t < kClipTracks; ++t)
        for (int k = 0; k < kTrackKeys; ++k)
          for (int v = 0; v < kKeyValues; ++v)
            clip->tracks[t][k][v] = static_cast<float>(c * 1000 + t * 100 + k * 10 + v);
      lib.clips.push_back(std::move(clip));
    }
    lib.clipCount = n;
  }
  std::array<int, 5> saved_{};
  std::filesystem::path dir_;
};

TEST_F(LibraryTest, CurrentKeyClampsAndWritesTheOptionsBack) {
  AnimationLibrary lib;
  gWorld.editRadius = 7, gWorld.editHeight = 2, gEditOptionM2 = 3, gEditOptionM3 = -5;
  // No clips: identity, options untouched.
  EXPECT_EQ(PoseX(lib.CurrentKeyMatrix()), 0.0f);
  EXPECT_EQ(gWorld.editRadius, 7);
  EXPECT_EQ(gEditOptionM3, -5);
  AddClips(lib, 3);
  gWorld.editHeight = 9, gEditOptionM2 = -4;
  const Matrix4 m = lib.CurrentKeyMatrix();
  EXPECT_EQ(gWorld.editRadius, 2);
  EXPECT_EQ(gWorld.editHeight, 4);
  EXPECT_EQ(gEditOptionM2, 0);
  EXPECT_EQ(gEditOptionM3, 2400);  // the key's time, truncated
  EXPECT_FLOAT_EQ(lib.editBuffer[1], 2401.0f);
  EXPECT_FLOAT_EQ(PoseX(m), 2401.0f);
}

TEST_F(LibraryTest, DragEditsTheBufferAndToolThreeStoresIt) {
  AnimationLibrary lib;
  AddClips(lib, 1);
  gWorld.editRadius = 0, gWorld.editHeight = 1, gEditOptionM2 = 2;
  lib.CurrentKeyMatrix();
  gEditOptionM1 = 1;
  gInput.editTool = 0;
  gInput.leftButtonDown = 1;
  gInput.mouseX = 100;
  lib.EditByTool(1);  // the first frame only records the mouse
  gInput.mouseX = 5000;
  lib.EditByTool(1);  // a jump beyond 1000 pixels counts as 1000
  EXPECT_FLOAT_EQ(lib.editBuffer[1], 121.0f + 1.0f);
  gInput.mouseX = 4900;
  gEditOptionM1 = 12;  // outside the key: not edited
  lib.EditByTool(1);
  EXPECT_FLOAT_EQ(lib.editBuffer[1], 122.0f);
  // No candidates: nothing moves.
  gEditOptionM1 = 1;
  gInput.mouseX = 5900;
  lib.EditByTool(0);
  EXPECT_FLOAT_EQ(lib.editBuffer[1], 122.0f);

  gInput.leftButtonDown = 0;
  gInput.editTool = 3;
  gInput.rightButtonReleased = 1;
  gEditOptionM3 = 77;
  lib.EditByTool(1);
  EXPECT_FLOAT_EQ(lib.clips[0]->tracks[1][2][0], 77.0f);
  EXPECT_FLOAT_EQ(lib.clips[0]->tracks[1][2][1], 122.0f);
  EXPECT_EQ(gInput.rightButtonReleased, 1);  // the flag stays set
}

TEST_F(LibraryTest, KeyFileRoundTripLoadsTheStoredClips) {
  AnimationLibrary saved;
  AddClips(saved, 3);
  ASSERT_EQ(saved.Save(Path("keys.nck").c_str()), 0);
  EXPECT_EQ(std::filesystem::file_size(Path("keys.nck")), 4u + 3 * kClipFileBytes);
  // An empty library takes the stored count (the load must not trust its own).
  AnimationLibrary loaded;
  ASSERT_EQ(loaded.Load(Path("keys.nck").c_str()), 0);
  ASSERT_EQ(loaded.clipCount, 3);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(loaded.clips[c]->tracks, saved.clips[c]->tracks);
  // A library with more clips shrinks to the file's.
  AddClips(loaded, 5);
  ASSERT_EQ(loaded.Load(Path("keys.nck").c_str()), 0);
  EXPECT_EQ(loaded.clipCount, 3);
}

TEST_F(LibraryTest, DamagedKeyFilesAreRefusedAndChangeNothing) {
  auto u32 = [](uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"short count", "\x01\x00"},
      {"count without clips", u32(1)},
      {"one byte short", u32(1) + std::string(kClipFileBytes - 1, '\0')},
      {"trailing bytes", u32(0) + "x"},
      {"count beyond the buffer", u32(200) + std::string(200 * kClipFileBytes, '\0')},
      {"huge count", u32(0xFFFFFFFFu)},
      // The first key's time, then the last value of the file.
      {"key time not a number", u32(1) + u32(0x7FC00000u) + std::string(kClipFileBytes - 4, '\0')},
      {"infinite key value", u32(1) + std::string(kClipFileBytes - 4, '\0') + u32(0xFF800000u)},
  };
  for (const Case& c : cases) {
    std::ofstream(Path("bad.nck"), std::ios::binary) << c.bytes;
    AnimationLibrary lib;
    AddClips(lib, 2);
    EXPECT_EQ(lib.Load(Path("bad.nck").c_str()), 1) << c.what;
    EXPECT_EQ(lib.clipCount, 2) << c.what;
    EXPECT_FLOAT_EQ(lib.clips[1]->tracks[0][0][0], 1000.0f) << c.what;
  }
  AnimationLibrary lib;
  EXPECT_EQ(lib.Load(Path("missing.nck").c_str()), 1);
  EXPECT_EQ(lib.Load(""), 1);
  EXPECT_EQ(lib.Save(Path("no-such-folder/keys.nck").c_str()), 1);
  // More clips than a key file holds are not saved.
  AddClips(lib, kMaxAnimationClips + 1);
  EXPECT_EQ(lib.Save(Path("big.nck").c_str()), 1);
  EXPECT_FALSE(std::filesystem::exists(Path("big.nck")));
}

}  // namespace
