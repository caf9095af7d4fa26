// The sound manager's bookkeeping: rows and their copies, voice ids, the
// named slot, the listener's velocity, pausing, and the built-in sound.
#include <gtest/gtest.h>

#include "tests/frame/sound/sound_fixture.h"

namespace {

using SoundManagerTest = SoundFixture;

// The copy of a row that is playing now; -1 for none, -2 for several.
int PlayingCopy(int row) {
  // found goes from -1 to the index of the first playing copy and to -2 at the second; a third
  // leaves it at -2, because it is no longer -1. The row is indexed unchecked, so Init must have
  // built the rows first.
  int found = -1;
  const auto& copies = gSoundManager.rowBuffers[row];
  // Copies are null in a row whose file did not load, hence the null test before asking whether
  // one plays.
  for (size_t i = 0; i < copies.size(); ++i)
    if (copies[i] && copies[i]->IsPlaying()) found = found == -1 ? static_cast<int>(i) : -2;
  return found;
}

// The three effect rows have a fixed 20 copies; the last row has one copy per aircraft, 4 with the
// fixture's list.
TEST_F(SoundManagerTest, RowsAreBuiltWithTheirCopiesAndTheEngineRowFromTheAircraftList) {
  WriteSteadyRows();
  ASSERT_EQ(gSoundManager.Init(nullptr), 1);
  ASSERT_NE(gSoundManager.directSound, nullptr);
  EXPECT_EQ(gSoundManager.rowCount, 4);
  EXPECT_EQ(gSoundManager.namedCount, 40);
  EXPECT_EQ(gSoundManager.namedFiles[3], "wav\\f01Vcd2.wav");
  // Sound numbers index namedFiles directly, so with a count of 40 the last entry is 40, not 39.
  EXPECT_EQ(gSoundManager.namedFiles[40], "wav\\dating2.wav");
  const int copies[4] = {20, 20, 20, 4};
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(gSoundManager.rowCopies[row], copies[row]);
    ASSERT_EQ(gSoundManager.rowBuffers[row].size(), static_cast<size_t>(copies[row]));
    for (const auto& b : gSoundManager.rowBuffers[row]) {
      ASSERT_NE(b, nullptr);
      plat::Sound3DParameters p;
      b->GetAllParameters(&p);
      EXPECT_FLOAT_EQ(p.minDistance, 200.0f);
      EXPECT_FLOAT_EQ(p.maxDistance, 9000.0f);
      // The starting place depends on the row's copy count, not on the copy's own index: 20 * 100
      // + 500 = 2500 for the effect rows, 4 * 100 + 500 = 900 for the engine row.
      EXPECT_FLOAT_EQ(p.position.x, copies[row] * 100.0f + 500.0f);
      EXPECT_FLOAT_EQ(p.position.z, -1000.0f);
      EXPECT_EQ(b->Volume(), -100);
    }
  }
}

TEST_F(SoundManagerTest, TheEngineSoundIsTheProgramsOwnWithNoSuchFileAnywhere) {
  // If the file existed, a loaded engine row would not prove that the sound came from the program
  // itself.
  ASSERT_FALSE(plat::FileExists("plane.wav"));
  gSoundManager.Init(nullptr);
  ASSERT_EQ(gSoundManager.rowBuffers.size(), 4u);
  // The effect files are missing: those rows stay silent; the engine loads.
  EXPECT_EQ(gSoundManager.rowBuffers[0][0], nullptr);
  ASSERT_NE(gSoundManager.rowBuffers[3][0], nullptr);
  // 0 means the row exists and the call was accepted, even with no buffer to play; 1 is the answer
  // to a refused call, such as one for an unknown row.
  EXPECT_EQ(gSoundManager.PlayAt(0, 0, 0, 0), 0);
  EXPECT_EQ(PlayingCopy(0), -1);
}

TEST_F(SoundManagerTest, VoiceIdsComeFromTheTopDownAndGoBackOnTop) {
  WriteSteadyRows();
  gSoundManager.Init(nullptr);
  int a = 0, b = 0, c = 0;
  // A braced list is evaluated left to right, so the ids are handed out in the order written. Four
  // aircraft give a pool of four, and the fifth request gets 0.
  const int ids[5] = {gSoundManager.AcquireVoice(&a), gSoundManager.AcquireVoice(&b),
                      gSoundManager.AcquireVoice(&c), gSoundManager.AcquireVoice(&a),
                      gSoundManager.AcquireVoice(&b)};
  EXPECT_EQ(ids[0], 4);
  EXPECT_EQ(ids[1], 3);
  EXPECT_EQ(ids[2], 2);
  EXPECT_EQ(ids[3], 1);
  EXPECT_EQ(ids[4], 0) << "the pool is empty";
  // owners is indexed by voice id, and one owner may hold several ids: &a has both 4 and 1 here.
  EXPECT_EQ(gSoundManager.voicePool->owners[3], &b);

  // Id 0, an id above the capacity and a push onto a full pool change nothing.
  ASSERT_EQ(gSoundManager.PlayVoiceAt(3, 2, 10, 0, 10, 0, 0, 0), 0);
  // Voice id n plays copy n - 1, so id 2 is heard through copy 1.
  EXPECT_TRUE(gSoundManager.rowBuffers[3][1]->IsPlaying());
  gSoundManager.ReleaseVoice(3, 0);
  gSoundManager.ReleaseVoice(3, 5);
  // top counts the ids waiting in the pool. All four are out, so a bad release that was accepted
  // would raise it to 1.
  EXPECT_EQ(gSoundManager.voicePool->top, 0);
  gSoundManager.ReleaseVoice(3, 2);
  EXPECT_FALSE(gSoundManager.rowBuffers[3][1]->IsPlaying()) << "released: its copy stops";
  EXPECT_EQ(gSoundManager.voicePool->owners[2], nullptr);
  EXPECT_EQ(gSoundManager.AcquireVoice(&c), 2) << "the last id back is the next one out";

  // Refused: no such row, id 0 or above the row's copies.
  EXPECT_EQ(gSoundManager.PlayVoiceAt(4, 1, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(gSoundManager.PlayVoiceAt(3, 0, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(gSoundManager.PlayVoiceAt(3, 5, 0, 0, 0, 0, 0, 0), 1);
}

TEST_F(SoundManagerTest, PlayAtCyclesThroughTheCopiesStartingWithTheSecond) {
  WriteSteadyRows();
  // The engine row gets its copies during Init, so the list has to be set before it.
  SetAircraftCount(1);
  gSoundManager.Init(nullptr);
  EXPECT_EQ(gSoundManager.PlayAt(1, 1, 2, 3), 0);
  EXPECT_EQ(PlayingCopy(1), 1);
  plat::Sound3DParameters p;
  gSoundManager.rowBuffers[1][1]->GetAllParameters(&p);
  EXPECT_FLOAT_EQ(p.position.x, 1.0f);
  EXPECT_FLOAT_EQ(p.position.y, 2.0f);
  EXPECT_FLOAT_EQ(p.position.z, 3.0f) << "a place given at once, not at the next frame";
  // The index moves on before the copy plays: the first call took it from 0 to 1, and these 18
  // calls take it to 19. The next call wraps it.
  for (int i = 2; i < 20; ++i) gSoundManager.PlayAt(1, 0, 0, 0);
  EXPECT_EQ(gSoundManager.rowNextCopy[1], 19);
  gSoundManager.PlayAt(1, 0, 0, 0);
  EXPECT_EQ(gSoundManager.rowNextCopy[1], 0) << "round to the first copy";

  // A row of one copy always plays that one, looping for the engine row.
  gSoundManager.PlayAt(3, 0, 0, 0);
  gSoundManager.PlayAt(3, 0, 0, 0);
  EXPECT_EQ(gSoundManager.rowNextCopy[3], 0);
  EXPECT_TRUE(gSoundManager.rowBuffers[3][0]->IsPlaying());

  EXPECT_EQ(gSoundManager.PlayAt(-1, 0, 0, 0), 1);
  EXPECT_EQ(gSoundManager.PlayAt(4, 0, 0, 0), 1);
}

TEST_F(SoundManagerTest, AnEmptyAircraftListLeavesTheEngineRowSilentWithoutHarm) {
  WriteSteadyRows();
  SetAircraftCount(0);
  gSoundManager.Init(nullptr);
  EXPECT_EQ(gSoundManager.rowCopies[3], 0);
  // The row exists, so the call is accepted, but with no copies to step through the index has to
  // stay at 0.
  EXPECT_EQ(gSoundManager.PlayAt(3, 0, 0, 0), 0);
  EXPECT_EQ(gSoundManager.rowNextCopy[3], 0);
  EXPECT_EQ(gSoundManager.AcquireVoice(this), 0);
  // PlayVoiceAt checks the id against the copy count, so id 1 is refused in a row of 0 copies,
  // where PlayAt answered 0.
  EXPECT_EQ(gSoundManager.PlayVoiceAt(3, 1, 0, 0, 0, 0, 0, 0), 1);
}

TEST_F(SoundManagerTest, TheSameRoomSoundReplaysInItsSlotAnotherReplacesIt) {
  WriteSteadyRows();
  WriteWave("wav/f01Vcd2.wav", SteadyNoise(0.5));
  WriteWave("wav/f02Vcd3.wav", SteadyNoise(0.5, 2));
  gSoundManager.Init(nullptr);
  // Sounds 3, 4 and 5 all go through this one slot: the number picks the file, and lastNamed
  // remembers the last one asked for. The reference follows the slot when its buffer is replaced.
  auto& slot = gSoundManager.namedBuffers[3];
  EXPECT_EQ(gSoundManager.PlayNamedSound(3, 5, 6, 7), 0);
  ASSERT_NE(slot, nullptr);
  const plat::SoundBuffer* first = slot.get();
  slot->SetVolume(-500);  // marks this buffer
  plat::Sound3DParameters p;
  slot->GetAllParameters(&p);
  EXPECT_FLOAT_EQ(p.minDistance, 3.0f);
  EXPECT_FLOAT_EQ(p.maxDistance, 300.0f);
  EXPECT_FLOAT_EQ(p.position.z, 7.0f);
  // Stopped by hand, so that IsPlaying below can be true only through the second request.
  slot->Stop();

  EXPECT_EQ(gSoundManager.PlayNamedSound(3, 8, 9, 10), 0);
  EXPECT_EQ(slot.get(), first) << "the same sound is only moved and played again";
  EXPECT_EQ(slot->Volume(), -500);
  EXPECT_TRUE(slot->IsPlaying());
  slot->GetAllParameters(&p);
  EXPECT_FLOAT_EQ(p.position.x, 8.0f);

  EXPECT_EQ(gSoundManager.PlayNamedSound(4, 0, 0, 0), 0);
  ASSERT_NE(slot, nullptr);
  // The volume mark is checked rather than the address, which a new buffer could happen to reuse.
  EXPECT_EQ(slot->Volume(), 0) << "a new buffer in the slot";
  EXPECT_EQ(gSoundManager.lastNamed, 4);

  // A sound whose file is missing empties the slot and is not tried again
  // until another is asked for.
  EXPECT_EQ(gSoundManager.PlayNamedSound(5, 0, 0, 0), 0);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(gSoundManager.lastNamed, 5);
  WriteWave("wav/f03bayinhe.wav", SteadyNoise(0.5));
  // The file is there now, but lastNamed is still 5, so this counts as a repeat and nothing is
  // loaded.
  gSoundManager.PlayNamedSound(5, 0, 0, 0);
  EXPECT_EQ(slot, nullptr);

  // 2 and 41 lie just outside the accepted numbers, 3 to 40.
  EXPECT_EQ(gSoundManager.PlayNamedSound(2, 0, 0, 0), 1);
  EXPECT_EQ(gSoundManager.PlayNamedSound(41, 0, 0, 0), 1);
}

TEST_F(SoundManagerTest, PausingStopsTheNamedSlotsAndResumingRestartsTheVideosOnly) {
  WriteSteadyRows();
  WriteWave("wav/f01Vcd2.wav", SteadyNoise(0.5));
  EXPECT_EQ(gSoundManager.PauseAll(), 1) << "no named slots before start-up";
  gSoundManager.Init(nullptr);
  gSoundManager.PlayNamedSound(3, 0, 0, 0);
  gSoundManager.PlayAt(0, 0, 0, 0);
  // The video texture's two slots.
  plat::WaveFormat f{plat::WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16};
  // Two 16-bit channels make 4 bytes a frame and 22050 * 4 = 88200 bytes a second, as f states.
  // The first 44 bytes are the WAVE header and are skipped when the buffers are filled.
  const auto stereo = dataset::EncodeWave(SteadyNoise(0.5, 2));
  for (int i = 1; i <= 2; ++i)
    gSoundManager.namedBuffers[i] = gSoundManager.directSound->CreateStaticBuffer(
        f, stereo.data() + 44, stereo.size() - 44, false);
  gSoundManager.namedBuffers[1]->Play(true);

  // The scene's pause (the shell's PauseRendering) reaches the manager.
  PauseSceneSounds();
  EXPECT_FALSE(gSoundManager.namedBuffers[1]->IsPlaying());
  // The loopback mix advances only when rendered, and nothing is rendered here, so the half-second
  // sound cannot have run out by itself: the pause stopped it.
  EXPECT_FALSE(gSoundManager.namedBuffers[3]->IsPlaying());
  EXPECT_TRUE(gSoundManager.rowBuffers[0][1]->IsPlaying()) << "rows are not touched";
  ResumeSceneSounds();
  EXPECT_TRUE(gSoundManager.namedBuffers[1]->IsPlaying());
  // Slot 2 was not playing before the pause, so resuming starts both video slots whatever their
  // earlier state.
  EXPECT_TRUE(gSoundManager.namedBuffers[2]->IsPlaying());
  EXPECT_FALSE(gSoundManager.namedBuffers[3]->IsPlaying());
}

TEST_F(SoundManagerTest, SoundSwitchedOffInTheSettingsRefusesEverything) {
  WriteSteadyRows();
  settings_.soundEnabled = 0;
  // Init gives 1 with sound switched off too, so its result does not tell whether there is sound;
  // SceneSoundReady does.
  EXPECT_EQ(gSoundManager.Init(nullptr), 1);
  EXPECT_EQ(gSoundManager.directSound, nullptr);
  EXPECT_FALSE(SceneSoundReady());
  EXPECT_EQ(gSoundManager.rowCount, 0);
  // With no rows built, row 0 is refused like an unknown row, unlike a row that is merely silent.
  EXPECT_EQ(gSoundManager.PlayAt(0, 0, 0, 0), 1);
  EXPECT_EQ(gSoundManager.AcquireVoice(this), 0);
  EXPECT_EQ(gSoundManager.PlayVoiceAt(3, 1, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(gSoundManager.PlayNamedSound(3, 0, 0, 0), 1);
  EXPECT_EQ(gSoundManager.UpdateListener(1, 2, 3, 0, 0, 0.1f), 0);
  gSoundManager.ReleaseVoice(3, 1);
  EXPECT_EQ(gSoundManager.PauseAll(), 1);
  EXPECT_EQ(gSoundManager.ResumeAll(), 1);
}

TEST_F(SoundManagerTest, ListenerVelocityFollowsTheEyeButACameraCutStandsStill) {
  WriteSteadyRows();
  gSoundManager.Init(nullptr);
  plat::SoundListener& l = *gSoundManager.listener;
  plat::SoundVector p, v;
  // Sets the position from which the next call's step is measured.
  gSoundManager.UpdateListener(100, 10, 100, 0, 0, 0.5f);
  gSoundManager.UpdateListener(150, 10, 100, 0, 0, 0.5f);
  l.GetPosition(&p);
  l.GetVelocity(&v);
  EXPECT_FLOAT_EQ(p.x, 150.0f);
  // The step is divided by the frame time plus 0.0001: 50 / 0.5001 is about 99.98 units a second.
  EXPECT_NEAR(v.x, 50.0f / 0.5001f, 1e-3f);
  EXPECT_FLOAT_EQ(v.z, 0.0f);

  // A jump no camera flies is a cut: the listener stands still through it
  // rather than sweeping the pitch of every sound.
  gSoundManager.UpdateListener(90000, 10, -4000, 0, 0, 0.02f);
  l.GetPosition(&p);
  l.GetVelocity(&v);
  EXPECT_FLOAT_EQ(p.x, 90000.0f);
  EXPECT_FLOAT_EQ(v.x, 0.0f);
  // A frame time of 0 divides by 0.0001: a step of 1 is as good as a cut,
  // a tiny one still counts.
  gSoundManager.UpdateListener(100, 10, 100, 0, 0, 0.0f);
  l.GetVelocity(&v);
  EXPECT_FLOAT_EQ(v.x, 0.0f);
  // Measured from the previous call's place, so a cut still moves the starting point: 0.2 / 0.0001
  // = 2000. The tolerance is wide because the division enlarges the rounding of 100.2f ten
  // thousand times.
  gSoundManager.UpdateListener(100.2f, 10, 100, 0, 0, 0.0f);
  l.GetVelocity(&v);
  EXPECT_NEAR(v.x, 0.2f / 0.0001f, 1.0f);
  EXPECT_FLOAT_EQ(gSoundManager.lastListenerPosition.x, 100.2f);
}

}  // namespace
