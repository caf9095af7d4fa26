// The sound layer on a loopback device: stereo mixed down for 3D, deferred
// changes, pausing, and voices shared out by loudness.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/sound/sound.h"

namespace {

constexpr plat::WaveFormat kMono16{plat::WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16};
constexpr plat::WaveFormat kStereo16{plat::WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16};
constexpr plat::WaveFormat kMono8{plat::WAVE_FORMAT_PCM, 1, 11025, 11025, 1, 8};

// A 441 Hz square wave, frames long; the right channel turned over when
// opposed.
std::vector<uint8_t> Square(int frames, int channels, bool opposed = false) {
  std::vector<uint8_t> b;
  for (int i = 0; i < frames; ++i) {
    const int16_t v = (i / 25) % 2 ? 12000 : -12000;
    for (int c = 0; c < channels; ++c) {
      const int16_t s = c == 1 && opposed ? static_cast<int16_t>(-v) : v;
      b.push_back(static_cast<uint8_t>(s));
      b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    }
  }
  return b;
}

class SoundDeviceTest : public ::testing::Test {
 protected:
  void Open(int monoVoices) {
    plat::SoundDeviceOptions o;
    o.output = plat::SoundOutput::kLoopback;
    o.monoVoices = monoVoices;
    std::string why;
    device = plat::SoundDevice::Open(o, &why);
    ASSERT_NE(device, nullptr) << why;
    device->Listener().SetPosition(0, 0, 0, plat::DS3D_IMMEDIATE);
  }
  // Peak of both channels over the next seconds.
  float Peak(double seconds) {
    const int frames = static_cast<int>(seconds * device->SampleRate());
    std::vector<float> out(2 * static_cast<size_t>(frames));
    EXPECT_TRUE(device->Render(out.data(), frames));
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    return peak;
  }
  std::unique_ptr<plat::SoundBuffer> Make(const plat::WaveFormat& f, const std::vector<uint8_t>& b,
                                          bool positioned) {
    plat::SoundResult r = 0;
    auto buffer = device->CreateStaticBuffer(f, b.data(), b.size(), positioned, &r);
    EXPECT_EQ(r, plat::kSoundOk);
    return buffer;
  }
  std::unique_ptr<plat::SoundDevice> device;
};

TEST_F(SoundDeviceTest, APositionedStereoSoundIsMixedDownToOneChannel) {
  Open(8);
  // Opposed channels cancel when mixed down: the positioned buffer is
  // silent, the plain stereo one is not.
  const auto opposed = Square(22050, 2, true);
  auto placed = Make(kStereo16, opposed, true);
  auto plain = Make(kStereo16, opposed, false);
  ASSERT_NE(placed, nullptr);
  ASSERT_NE(plain, nullptr);
  placed->Play(true);
  EXPECT_LT(Peak(0.2), 1e-4f);
  placed->Stop();
  plain->Play(true);
  EXPECT_GT(Peak(0.2), 0.1f);
  plain->Stop();
  // 8-bit mono plays too.
  std::vector<uint8_t> eight(11025);
  for (size_t i = 0; i < eight.size(); ++i) eight[i] = (i / 12) % 2 ? 200 : 56;
  auto small = Make(kMono8, eight, true);
  ASSERT_NE(small, nullptr);
  small->SetPosition(0, 0, 1, plat::DS3D_IMMEDIATE);
  small->Play(false);
  EXPECT_GT(Peak(0.1), 0.1f);
}

TEST_F(SoundDeviceTest, FormatsTheMixerCannotTakeAreRefused) {
  Open(4);
  const auto b = Square(100, 1);
  struct Case {
    plat::WaveFormat f;
    size_t size;
    plat::SoundResult result;
  } cases[] = {
      {{3, 1, 22050, 88200, 4, 32}, b.size(), plat::DSERR_BADFORMAT},
      {{1, 0, 22050, 0, 0, 16}, b.size(), plat::DSERR_BADFORMAT},
      {{1, 1, 0, 0, 2, 16}, b.size(), plat::DSERR_BADFORMAT},
      {{1, 1, 22050, 44100, 3, 16}, b.size(), plat::DSERR_BADFORMAT},
      {{1, 3, 22050, 132300, 6, 16}, b.size(), plat::DSERR_BADFORMAT},
      {kMono16, 1, plat::DSERR_INVALIDPARAM},
  };
  for (const Case& c : cases) {
    plat::SoundResult r = plat::kSoundOk;
    EXPECT_EQ(device->CreateStaticBuffer(c.f, b.data(), c.size, true, &r), nullptr);
    EXPECT_EQ(r, c.result);
  }
}

TEST_F(SoundDeviceTest, DeferredChangesWaitForTheCommitImmediateOnesDoNot) {
  Open(4);
  auto b = Make(kMono16, Square(22050, 1), true);
  ASSERT_NE(b, nullptr);
  plat::Sound3DParameters p;
  b->SetPosition(1, 2, 3, plat::DS3D_DEFERRED);
  b->SetVelocity(4, 5, 6, plat::DS3D_DEFERRED);
  b->GetAllParameters(&p);
  EXPECT_EQ(p.position.x, 0.0f);
  EXPECT_EQ(p.velocity.x, 0.0f);
  device->Listener().SetPosition(7, 8, 9, plat::DS3D_DEFERRED);
  plat::SoundVector l;
  device->Listener().GetPosition(&l);
  EXPECT_EQ(l.x, 0.0f);
  device->Listener().CommitDeferredSettings();
  b->GetAllParameters(&p);
  EXPECT_EQ(p.position.z, 3.0f);
  EXPECT_EQ(p.velocity.y, 5.0f);
  device->Listener().GetPosition(&l);
  EXPECT_EQ(l.z, 9.0f);
  b->SetPosition(-1, -2, -3, plat::DS3D_IMMEDIATE);
  b->GetAllParameters(&p);
  EXPECT_EQ(p.position.y, -2.0f);
  // A duplicate shares the samples and starts with the same settings.
  b->SetVolume(-600);
  auto copy = b->Duplicate();
  ASSERT_NE(copy, nullptr);
  copy->GetAllParameters(&p);
  EXPECT_EQ(p.position.y, -2.0f);
  EXPECT_EQ(copy->Volume(), -600);
  EXPECT_FALSE(copy->IsPlaying());
}

TEST_F(SoundDeviceTest, AOneShotEndsAndStopKeepsItsPlace) {
  Open(4);
  auto b = Make(kMono16, Square(2205, 1), true);  // 0.1 s
  b->SetPosition(0, 0, 1, plat::DS3D_IMMEDIATE);
  b->Play(false);
  EXPECT_GT(Peak(0.05), 0.1f);
  b->Stop();
  EXPECT_FALSE(b->IsPlaying());
  EXPECT_EQ(Peak(0.1), 0.0f);
  b->Play(false);  // the second half
  EXPECT_GT(Peak(0.04), 0.1f);
  Peak(0.05);
  EXPECT_FALSE(b->IsPlaying()) << "ran out";
  EXPECT_EQ(Peak(0.1), 0.0f);
  b->Play(false);  // from the start again
  EXPECT_TRUE(b->IsPlaying());
  EXPECT_GT(Peak(0.08), 0.1f);
}

TEST_F(SoundDeviceTest, ABufferTakesNewSamplesWhilePlayingAndTellsItsPosition) {
  Open(4);
  // One second of silence, looping; the second half is rewritten while the
  // first plays.
  auto b = Make(kMono16, std::vector<uint8_t>(44100, 0), true);
  ASSERT_EQ(b->Size(), 44100u);
  b->SetPosition(0, 0, 1, plat::DS3D_IMMEDIATE);
  b->Play(true);
  uint32_t play = 1;
  ASSERT_EQ(b->GetCurrentPosition(&play), plat::kSoundOk);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(Peak(0.25), 0.0f);
  ASSERT_EQ(b->GetCurrentPosition(&play), plat::kSoundOk);
  EXPECT_NEAR(static_cast<double>(play), 11025.0, 64.0);  // a quarter second in, in bytes
  const std::vector<uint8_t> square = Square(11025, 1);
  ASSERT_EQ(b->Write(22050, square.data(), square.size()), plat::kSoundOk);
  EXPECT_EQ(Peak(0.2), 0.0f);  // still the first half
  EXPECT_GT(Peak(0.2), 0.1f);  // the new samples
  // Bad requests change nothing.
  struct Bad {
    size_t offset, bytes;
  };
  for (const Bad& bad : {Bad{1, 2}, Bad{0, 3}, Bad{44000, 200}, Bad{44102, 2}, Bad{0, 0}})
    EXPECT_EQ(b->Write(bad.offset, square.data(), bad.bytes), plat::DSERR_INVALIDPARAM)
        << bad.offset << " " << bad.bytes;
  EXPECT_EQ(b->Write(0, nullptr, 2), plat::DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetCurrentPosition(44100), plat::DSERR_INVALIDPARAM);
  ASSERT_EQ(b->SetCurrentPosition(22050), plat::kSoundOk);
  ASSERT_EQ(b->GetCurrentPosition(&play), plat::kSoundOk);
  EXPECT_EQ(play, 22050u);
  EXPECT_GT(Peak(0.1), 0.1f);
}

TEST_F(SoundDeviceTest, WithFewerVoicesThanSoundsTheQuietestYieldAndComeBack) {
  Open(3);
  EXPECT_EQ(device->VoiceCount(), 3 + 2);
  const auto samples = Square(22050, 1);
  std::vector<std::unique_ptr<plat::SoundBuffer>> loops;
  for (int i = 0; i < 5; ++i) {
    loops.push_back(Make(kMono16, samples, true));
    plat::Sound3DParameters p;
    p.minDistance = 10;
    p.maxDistance = 10000;
    p.position = {0, 0, 100.0f * (5 - i)};  // later ones nearer
    loops.back()->SetAllParameters(p, plat::DS3D_IMMEDIATE);
    EXPECT_EQ(loops.back()->Play(true), plat::kSoundOk);
  }
  device->Listener().CommitDeferredSettings();
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(loops[i]->IsPlaying()) << i;
    EXPECT_EQ(loops[i]->HasVoice(), i >= 2) << i;
  }
  // The farthest comes nearest: at the next commit it is heard again.
  loops[0]->SetPosition(0, 0, 20, plat::DS3D_DEFERRED);
  device->Listener().CommitDeferredSettings();
  EXPECT_TRUE(loops[0]->HasVoice());
  EXPECT_FALSE(loops[2]->HasVoice()) << "now the farthest";
  // A quiet shot gets no voice and does not fail; a loud one takes one.
  auto shot = Make(kMono16, samples, true);
  shot->SetPosition(0, 0, 5000, plat::DS3D_IMMEDIATE);
  EXPECT_EQ(shot->Play(false), plat::kSoundOk);
  EXPECT_FALSE(shot->HasVoice());
  EXPECT_FALSE(shot->IsPlaying());
  shot->SetPosition(0, 0, 1, plat::DS3D_IMMEDIATE);
  shot->Play(false);
  EXPECT_TRUE(shot->HasVoice());
  // A stopped one frees its voice for a waiting one.
  shot->Stop();
  loops[4]->Stop();
  device->Listener().CommitDeferredSettings();
  EXPECT_TRUE(loops[2]->HasVoice());
  EXPECT_TRUE(loops[3]->HasVoice());
}

TEST_F(SoundDeviceTest, MutedRendersSilence) {
  Open(4);
  auto b = Make(kMono16, Square(22050, 1), true);
  b->SetPosition(0, 0, 1, plat::DS3D_IMMEDIATE);
  b->Play(true);
  EXPECT_GT(Peak(0.05), 0.1f);
  device->SetMuted(true);
  Peak(0.05);
  EXPECT_EQ(Peak(0.1), 0.0f);
  device->SetMuted(false);
  Peak(0.05);
  EXPECT_GT(Peak(0.1), 0.1f);
}

TEST(SoundDeviceOpen, ASystemDeviceDoesNotRenderOnRequest) {
  plat::SoundDeviceOptions o;
  std::string why;
  auto d = plat::SoundDevice::Open(o, &why);  // the null output in tests
  if (!d) GTEST_SKIP() << why;
  float out[4];
  EXPECT_FALSE(d->Render(out, 2));
}

// Streams on the loopback device at its own rate, so that what comes out is
// what went in.
class SoundStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SoundDeviceOptions o;
    o.output = plat::SoundOutput::kLoopback;
    o.monoVoices = 0;
    o.stereoVoices = 0;
    o.streams = 1;
    o.outputLimiter = false;
    std::string why;
    device = plat::SoundDevice::Open(o, &why);
    ASSERT_NE(device, nullptr) << why;
  }
  std::unique_ptr<plat::SoundStream> Make(uint16_t channels) {
    const plat::WaveFormat f{plat::WAVE_FORMAT_PCM, channels, device->SampleRate(),
                             device->SampleRate() * 2u * channels,
                             static_cast<uint16_t>(2 * channels), 16};
    plat::SoundResult r = 0;
    auto s = device->CreateStream(f, 8, &r);
    EXPECT_EQ(r, plat::kSoundOk);
    return s;
  }
  // The next frames of the mix, as 16-bit values.
  std::vector<int> Render(int frames) {
    std::vector<float> out(2 * static_cast<size_t>(frames));
    EXPECT_TRUE(device->Render(out.data(), frames));
    std::vector<int> v;
    for (float f : out) v.push_back(static_cast<int>(std::lround(f * 32768.0f)));
    return v;
  }
  // A ramp of frames sample frames, one sample a frame per channel.
  static std::vector<uint8_t> Ramp(int frames, int channels, int first) {
    std::vector<uint8_t> b;
    for (int i = 0; i < frames; ++i)
      for (int c = 0; c < channels; ++c) {
        const int16_t v = static_cast<int16_t>((first + 7 * i) * (c ? -1 : 1));
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
      }
    return b;
  }
  std::unique_ptr<plat::SoundDevice> device;
};

TEST_F(SoundStreamTest, AMonoStreamReachesBothChannelsAtItsLevel) {
  auto s = Make(1);
  ASSERT_NE(s, nullptr);
  const auto ramp = Ramp(1024, 1, -3000);
  ASSERT_EQ(s->Write(ramp.data(), ramp.size()), plat::kSoundOk);
  EXPECT_EQ(s->BytesQueued(), ramp.size());
  s->Play();
  const std::vector<int> out = Render(1024);
  for (int i = 0; i < 1024; ++i) {
    ASSERT_NEAR(out[2 * i], -3000 + 7 * i, 1) << i;
    ASSERT_NEAR(out[2 * i + 1], -3000 + 7 * i, 1) << i;
  }
  EXPECT_EQ(s->BytesPlayed(), ramp.size());
}

// Stop holds the place and what is queued; Play goes on from the next sample.
TEST_F(SoundStreamTest, StopThenPlayGoesOnFromTheNextSample) {
  auto s = Make(2);
  ASSERT_NE(s, nullptr);
  const auto ramp = Ramp(4096, 2, 100);
  for (size_t at = 0; at < ramp.size(); at += 4096) ASSERT_EQ(s->Write(&ramp[at], 4096), plat::kSoundOk);
  s->Play();
  const std::vector<int> first = Render(1000);
  s->Stop();
  EXPECT_EQ(s->BytesQueued(), ramp.size() - 4000u);
  for (int v : Render(500)) ASSERT_EQ(v, 0);
  EXPECT_EQ(s->BytesQueued(), ramp.size() - 4000u);
  s->Play();
  const std::vector<int> second = Render(3096);
  for (int i = 0; i < 1000; ++i) ASSERT_NEAR(first[2 * i], 100 + 7 * i, 1) << i;
  for (int i = 0; i < 3096; ++i) ASSERT_NEAR(second[2 * i], 100 + 7 * (1000 + i), 1) << i;
  EXPECT_EQ(s->BytesQueued(), 0u);
}

// A stream that ran dry, or was reset, counts what it gets next as not yet
// played, and plays all of it.
TEST_F(SoundStreamTest, AfterRunningDryOrAResetNewDataCountsAndPlays) {
  auto s = Make(2);
  ASSERT_NE(s, nullptr);
  const auto a = Ramp(512, 2, 10);
  ASSERT_EQ(s->Write(a.data(), a.size()), plat::kSoundOk);
  s->Play();
  Render(2048);  // runs dry
  EXPECT_FALSE(s->IsPlaying());
  EXPECT_EQ(s->BytesPlayed(), a.size());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "after a reset" : "after running dry");
    const auto b = Ramp(2048, 2, 5000);
    ASSERT_EQ(s->Write(b.data(), b.size()), plat::kSoundOk);
    EXPECT_EQ(s->BytesQueued(), b.size());
    s->Play();
    const std::vector<int> out = Render(2048);
    for (int i = 0; i < 2048; ++i) ASSERT_NEAR(out[2 * i], 5000 + 7 * i, 1) << i;
    s->Reset();
    EXPECT_EQ(s->BytesQueued(), 0u);
  }
}

}  // namespace
