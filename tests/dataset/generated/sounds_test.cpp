// The synthesised effect sounds measured the way an ear would judge them:
// where their energy lies in frequency and in time, and whether the engine
// loops without a seam.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "dataset/sounds.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// One channel (the mean of all) as floats.
std::vector<double> Mono(const dataset::Sound& s) {
  std::vector<double> out(s.samples.size() / s.channels);
  for (size_t i = 0; i < out.size(); ++i) {
    double sum = 0;
    for (int c = 0; c < s.channels; ++c) sum += s.samples[i * s.channels + c];
    out[i] = sum / s.channels / 32768.0;
  }
  return out;
}

double Rms(const std::vector<double>& x, double from, double to) {
  const size_t a = static_cast<size_t>(from * dataset::kSoundRate);
  const size_t b = std::min(x.size(), static_cast<size_t>(to * dataset::kSoundRate));
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += x[i] * x[i];
  return b > a ? std::sqrt(sum / (b - a)) : 0;
}

// Power spectrum of 1024 Hann-windowed samples from `at` seconds.
std::vector<double> Spectrum(const std::vector<double>& x, double at) {
  const int n = 1024;
  const size_t start = static_cast<size_t>(at * dataset::kSoundRate);
  std::vector<double> p(n / 2);
  for (int k = 1; k < n / 2; ++k) {
    std::complex<double> sum;
    for (int i = 0; i < n; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2 * kPi * i / (n - 1));
      sum += w * x[start + i] * std::polar(1.0, -2 * kPi * k * i / n);
    }
    p[k] = std::norm(sum);
  }
  return p;
}

double Hz(int bin) { return bin * dataset::kSoundRate / 1024.0; }

// Frequency below which half the power lies.
double MedianFrequency(const std::vector<double>& p) {
  double total = 0, run = 0;
  for (double v : p) total += v;
  for (size_t k = 0; k < p.size(); ++k)
    if ((run += p[k]) >= total / 2) return Hz(static_cast<int>(k));
  return Hz(static_cast<int>(p.size()));
}

// Share of the power above 2 kHz.
double HighShare(const std::vector<double>& p) {
  double high = 0, total = 0;
  for (size_t k = 0; k < p.size(); ++k) {
    total += p[k];
    if (Hz(static_cast<int>(k)) > 2000.0) high += p[k];
  }
  return high / total;
}

// Geometric over arithmetic mean of the power: near 0 for a tone, well
// above for noise-like sound.
double Flatness(const std::vector<double>& p) {
  double logSum = 0, sum = 0;
  for (size_t k = 1; k < p.size(); ++k) {
    logSum += std::log(p[k] + 1e-20);
    sum += p[k];
  }
  const double n = static_cast<double>(p.size() - 1);
  return std::exp(logSum / n) / (sum / n);
}

TEST(EffectSounds, AreWellFormedWaves) {
  for (const dataset::Sound& s : {dataset::JetEngineSound(), dataset::GunfireSound(),
                                  dataset::ExplosionSound(), dataset::MissileLaunchSound()}) {
    const std::vector<uint8_t> w = dataset::EncodeWave(s);
    ASSERT_EQ(w.size(), 44 + s.samples.size() * 2);
    int peak = 0;
    for (int16_t v : s.samples) peak = std::max(peak, std::abs(int{v}));
    EXPECT_GT(peak, 28000) << "full scale, short of clipping";
    EXPECT_LT(peak, 32000);
  }
}

TEST(EffectSounds, TheEngineIsABroadbandRoarThatLoopsWithoutASeam) {
  const dataset::Sound s = dataset::JetEngineSound();
  const std::vector<double> x = Mono(s);
  EXPECT_NEAR(x.size() / double{dataset::kSoundRate}, 2.0, 0.01);
  // Noise-like all through (a tone or a hum would be near 0), its energy low
  // but spread well past 1 kHz.
  for (double at : {0.1, 0.9, 1.8}) {
    const auto p = Spectrum(x, at);
    EXPECT_GT(Flatness(p), 0.08) << at;
    EXPECT_GT(MedianFrequency(p), 150.0) << at;
    EXPECT_LT(MedianFrequency(p), 1500.0) << at;
  }
  // Steady: no second is much louder than another.
  EXPECT_NEAR(Rms(x, 0, 1) / Rms(x, 1, 2), 1.0, 0.15);
  // The step from the last sample to the first is an ordinary one.
  double typical = 0;
  for (size_t i = 1; i < x.size(); ++i) typical += std::fabs(x[i] - x[i - 1]);
  typical /= x.size() - 1;
  EXPECT_LT(std::fabs(x.front() - x.back()), 4 * typical);
}

TEST(EffectSounds, TheShotCracksAtOnceAndDiesWithinTheSecond) {
  const std::vector<double> x = Mono(dataset::GunfireSound());
  const double first = Rms(x, 0, 0.02);
  EXPECT_GT(first, 0.15) << "loud from the first milliseconds";
  EXPECT_GT(first, 5 * Rms(x, 0.3, 0.5));
  EXPECT_GT(first, 50 * Rms(x, 1.0, 1.2));
  // The crack is high, the boom after it low.
  EXPECT_GT(HighShare(Spectrum(x, 0.0)), 3 * HighShare(Spectrum(x, 0.15)));
  EXPECT_LT(MedianFrequency(Spectrum(x, 0.1)), 400.0);
}

TEST(EffectSounds, TheExplosionIsALongLowRumbleInStereo) {
  const dataset::Sound s = dataset::ExplosionSound();
  EXPECT_EQ(s.channels, 2);
  const std::vector<double> x = Mono(s);
  EXPECT_GE(x.size() / double{dataset::kSoundRate}, 2.5);
  EXPECT_GT(Rms(x, 0.2, 0.6), 0.3 * Rms(x, 0, 0.2)) << "goes on rumbling";
  EXPECT_GT(Rms(x, 0, 0.5), 5 * Rms(x, 2.0, 2.5)) << "and dies away";
  for (double at : {0.2, 0.6}) EXPECT_LT(MedianFrequency(Spectrum(x, at)), 300.0) << at;
  // The two channels differ: a wide sound, not one channel twice.
  double same = 0, total = 0;
  for (size_t i = 0; i < s.samples.size() / 2; ++i) {
    const double l = s.samples[2 * i], r = s.samples[2 * i + 1];
    same += l * r;
    total += l * l;
  }
  EXPECT_LT(same / total, 0.9);
}

TEST(EffectSounds, TheMissileHissRisesAsItLeaves) {
  const std::vector<double> x = Mono(dataset::MissileLaunchSound());
  const auto early = Spectrum(x, 0.15), late = Spectrum(x, 1.1);
  EXPECT_GT(Flatness(early), 0.05) << "a hiss, not a whistle";
  EXPECT_GT(MedianFrequency(late), 1.3 * MedianFrequency(early));
  EXPECT_GT(Rms(x, 0.2, 0.8), 4 * Rms(x, 1.9, 2.2)) << "fades as it flies off";
}

}  // namespace
