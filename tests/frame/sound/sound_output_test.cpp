// What the sound manager makes heard, rendered through a loopback device:
// left and right, the engine voice in motion, Ctrl+S, and no device at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "frame/shell.h"
#include "platform/window/window.h"
#include "tests/frame/sound/sound_fixture.h"

namespace {

using SoundOutputTest = SoundFixture;

constexpr float kHalfPi = 1.5707963f;

struct SideCase {
  const char* name;
  float heading;  // the listener's, radians
  float x, z;     // the sound's place; the listener stands at the origin
  bool right;     // heard louder on the right
};

// Facing +z, right is +x; turned a quarter (facing -x), right is +z. The
// second pair fails when the z axis is not turned round for the mixer.
const SideCase kSides[] = {
    {"facing +z, sound at +x", 0.0f, 400.0f, 0.0f, true},
    {"facing +z, sound at -x", 0.0f, -400.0f, 0.0f, false},
    {"facing -x, sound at +z", kHalfPi, 0.0f, 400.0f, true},
    {"facing -x, sound at -z", kHalfPi, 0.0f, -400.0f, false},
    {"facing +z, ahead and right", 0.0f, 300.0f, 300.0f, true},
};

TEST_F(SoundOutputTest, ASoundToTheListenersRightIsLouderInTheRightChannel) {
  WriteSteadyRows();
  for (const SideCase& c : kSides) {
    SCOPED_TRACE(c.name);
    gSoundManager.Release();
    ASSERT_EQ(gSoundManager.Init(nullptr), 1);
    gSoundManager.UpdateListener(0, 0, 0, 0, c.heading, 0.05f);
    gSoundManager.PlayAt(kSoundRowGunfire, c.x, 0, c.z);
    Render(0.05);
    const ChannelLevels l = Render(0.3);
    ASSERT_GT(l.left + l.right, 100.0) << "the sound is heard";
    if (c.right)
      EXPECT_GT(l.right, 1.5 * l.left) << l.left << " / " << l.right;
    else
      EXPECT_GT(l.left, 1.5 * l.right) << l.left << " / " << l.right;
  }
}

TEST_F(SoundOutputTest, FartherIsQuieterBeyondTheMinimumDistance) {
  WriteSteadyRows();
  gSoundManager.Init(nullptr);
  gSoundManager.UpdateListener(0, 0, 0, 0, 0, 0.05f);
  double level[3];
  const float distances[3] = {100.0f, 800.0f, 3200.0f};
  for (int i = 0; i < 3; ++i) {
    gSoundManager.PlayAt(kSoundRowGunfire, 0, 0, distances[i]);
    Render(0.05);
    const ChannelLevels l = Render(0.2);
    level[i] = l.left + l.right;
    gSoundManager.rowBuffers[0][gSoundManager.rowNextCopy[0]]->Stop();
  }
  // Inverse distance from the minimum distance 200: 800 is a quarter, 3200 a
  // sixteenth of what 200 (or anything nearer) gives.
  EXPECT_NEAR(level[1] / level[0], 0.25, 0.05);
  EXPECT_NEAR(level[2] / level[0], 1.0 / 16, 0.015);
}

TEST_F(SoundOutputTest, CtrlSSilencesTheMixAndBringsItBack) {
  WriteSteadyRows();
  gSoundManager.Init(nullptr);
  const int voice = gSoundManager.AcquireVoice(this);
  ASSERT_NE(voice, 0);
  gSoundManager.PlayVoiceAt(kSoundRowEngine, voice, 0, 0, 300, 0, 0, 0);
  gSoundManager.PlayAt(kSoundRowExplosion, 100, 0, 100);
  gSoundManager.UpdateListener(0, 0, 0, 0, 0, 0.05f);
  ChannelLevels on = Render(0.2);
  EXPECT_GT(on.left + on.right, 100.0);

  // The accelerator's command, through the program's window procedure.
  MainWindowProc(nullptr, plat::WM_COMMAND, kCmdToggleSound, 0);
  EXPECT_EQ(settings_.optionFlags & kOptionSoundEffects, 0u);
  gSoundManager.UpdateListener(0, 0, 0, 0, 0, 0.05f);
  gSoundManager.PlayAt(kSoundRowMissile, 0, 0, 50);  // played while off: silent too
  Render(0.05);                                      // the fade to silence
  plat::SoundDevice* d = gSoundManager.directSound.get();
  std::vector<float> out(2 * 8820);
  ASSERT_TRUE(d->Render(out.data(), 8820));
  float peak = 0;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  EXPECT_EQ(peak, 0.0f) << "sound off renders silence";

  MainWindowProc(nullptr, plat::WM_COMMAND, kCmdToggleSound, 0);
  gSoundManager.UpdateListener(0, 0, 0, 0, 0, 0.05f);
  Render(0.05);
  on = Render(0.2);
  EXPECT_GT(on.left + on.right, 100.0) << "and back on";
}

TEST_F(SoundOutputTest, TheEngineVoiceFollowsItsMovingAircraft) {
  WriteSteadyRows();
  gSoundManager.Init(nullptr);
  const int voice = gSoundManager.AcquireVoice(this);
  ASSERT_NE(voice, 0);
  plat::SoundBuffer& copy = *gSoundManager.rowBuffers[kSoundRowEngine][voice - 1];
  // Flies from the left to the right across the view, 400 units ahead, at
  // 400 units a second, 20 frames a second.
  std::vector<double> balance;
  for (int frame = 0; frame <= 30; ++frame) {
    const float x = -600.0f + 40.0f * frame;
    ASSERT_EQ(gSoundManager.PlayVoiceAt(kSoundRowEngine, voice, x, 50, 400, 800, 0, 0), 0);
    plat::Sound3DParameters p;
    copy.GetAllParameters(&p);
    if (frame > 0) {
      EXPECT_FLOAT_EQ(p.position.x, x - 40.0f) << "deferred to the listener update";
    }
    gSoundManager.UpdateListener(0, 0, 0, 0, 0, 0.05f);
    copy.GetAllParameters(&p);
    EXPECT_FLOAT_EQ(p.position.x, x);
    EXPECT_FLOAT_EQ(p.velocity.x, 800.0f);
    const ChannelLevels l = Render(0.05);
    ASSERT_GT(l.left + l.right, 50.0) << "frame " << frame;
    balance.push_back(l.right / (l.left + l.right));
  }
  EXPECT_LT(balance.front(), 0.3) << "starts on the left";
  EXPECT_GT(balance.back(), 0.7) << "ends on the right";
  EXPECT_NEAR(balance[15], 0.5, 0.08) << "straight ahead half-way";
  for (size_t i = 4; i < balance.size(); i += 4)
    EXPECT_GT(balance[i], balance[i - 4]) << "moves steadily right, frame " << i;

  // Given back: the copy stops and the mix goes quiet.
  gSoundManager.ReleaseVoice(kSoundRowEngine, voice);
  gSoundManager.UpdateListener(0, 0, 0, 0, 0, 0.05f);
  Render(0.05);
  const ChannelLevels l = Render(0.1);
  EXPECT_EQ(l.left + l.right, 0.0);
}

// More playing copies than the device grants voices: the farthest yield, no
// play fails, and those that come near take a voice back.
TEST_F(SoundOutputTest, FewerVoicesThanSoundsTheFarthestYield) {
  WriteSteadyRows();
  FILE* f = std::fopen((folder_ / "alsoft.conf").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("[general]\nsources=8\n", f);
  std::fclose(f);
  const std::string conf = (folder_ / "alsoft.conf").string();
  // The mixer reads its configuration once per process: a fresh one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        SetAircraftCount(12);
        gSoundManager.Init(nullptr);
        plat::SoundDevice* d = gSoundManager.directSound.get();
        if (!d || d->VoiceCount() > 8) std::exit(10);
        gSoundManager.UpdateListener(0, 0, 0, 0, 0, 0.05f);
        int ids[12];
        for (int i = 0; i < 12; ++i) {
          ids[i] = gSoundManager.AcquireVoice(&ids[i]);
          // Id 12 nearest, id 1 farthest.
          if (gSoundManager.PlayVoiceAt(3, ids[i], 0, 0, 300.0f + 500.0f * (12 - ids[i]), 0, 0,
                                        0) != 0)
            std::exit(11);
        }
        gSoundManager.UpdateListener(0, 0, 0, 0, 0, 0.05f);
        auto& engine = gSoundManager.rowBuffers[3];
        int voiced = 0;
        for (int id = 1; id <= 12; ++id) {
          if (!engine[id - 1]->IsPlaying()) std::exit(12);  // all play in name
          voiced += engine[id - 1]->HasVoice();
        }
        const int granted = d->VoiceCount() - 2;  // less the stereo pair
        if (voiced != granted) std::exit(13);
        for (int id = 12; id > 12 - granted; --id)
          if (!engine[id - 1]->HasVoice()) std::exit(14);  // the nearest are heard
        // The farthest comes near: it takes a voice back.
        gSoundManager.PlayVoiceAt(3, 1, 0, 0, 100, 0, 0, 0);
        gSoundManager.UpdateListener(0, 0, 0, 0, 0, 0.05f);
        if (!engine[0]->HasVoice()) std::exit(15);
        // A shot no louder than any engine yields at once, without failing.
        if (gSoundManager.PlayAt(0, 0, 0, 8000) != 0) std::exit(16);
        gSoundManager.Release();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(SoundOutputTest, WithNoSoundDeviceTheSceneRunsSilentAndSaysOnceWhy) {
  WriteSteadyRows();
  gSoundOutput = plat::SoundOutput::kSystem;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto once = [](const std::string& err) {
    const std::string line = "sound: no sound device could be opened; the scene runs without sound";
    const size_t first = err.find(line);
    return first != std::string::npos && err.find(line, first + 1) == std::string::npos;
  };
  EXPECT_EXIT(
      {
        setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
        for (int scene = 0; scene < 2; ++scene) {
          InitSceneSound(nullptr);
          if (SceneSoundReady()) std::exit(10);
          gSoundManager.UpdateListener(1, 2, 3, 0, 0, 0.05f);
          if (gSoundManager.PlayAt(0, 0, 0, 0) != 0 || gSoundManager.AcquireVoice(&scene) != 0)
            std::exit(11);
          ReleaseSceneSound();
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), ::testing::Truly(once));
}

}  // namespace
