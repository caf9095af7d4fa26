// Effect sounds made from filtered noise and a few tones, with envelopes
// shaped after the real thing. Deterministic: every sound has its own seed.
#include "dataset/sounds.h"

#include <algorithm>
#include <cmath>

namespace dataset {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = kSoundRate;

class Noise {
 public:
  explicit Noise(uint32_t seed) : s_(seed ? seed : 1) {}
  // White noise in [-1, 1].
  double Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return static_cast<double>(s_) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t s_;
};

// A second-order filter (the common cookbook forms).
class Biquad {
 public:
  static Biquad LowPass(double f, double q) { return Make(f, q, 0); }
  static Biquad HighPass(double f, double q) { return Make(f, q, 1); }
  static Biquad BandPass(double f, double q) { return Make(f, q, 2); }
  double Run(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }
  // Moves the corner without losing the filter's state (for sweeps).
  void Retune(double f, double q, int kind) {
    const Biquad n = Make(f, q, kind);
    b0_ = n.b0_, b1_ = n.b1_, b2_ = n.b2_, a1_ = n.a1_, a2_ = n.a2_;
  }

 private:
  static Biquad Make(double f, double q, int kind) {
    const double w = 2 * kPi * f / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
    Biquad b;
    const double a0 = 1 + alpha;
    if (kind == 0) {
      b.b0_ = (1 - c) / 2 / a0, b.b1_ = (1 - c) / a0, b.b2_ = (1 - c) / 2 / a0;
    } else if (kind == 1) {
      b.b0_ = (1 + c) / 2 / a0, b.b1_ = -(1 + c) / a0, b.b2_ = (1 + c) / 2 / a0;
    } else {
      b.b0_ = alpha / a0, b.b1_ = 0, b.b2_ = -alpha / a0;
    }
    b.a1_ = -2 * c / a0;
    b.a2_ = (1 - alpha) / a0;
    return b;
  }
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Rising edge over a seconds, then exponential decay with time constant tau.
double Hit(double t, double attack, double tau) {
  if (t < 0) return 0;
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / tau);
}

// Scales to a peak of 0.89 (-1 dB) and rounds to 16 bits.
std::vector<int16_t> ToPcm(const std::vector<double>& x) {
  double peak = 1e-9;
  for (double v : x) peak = std::max(peak, std::fabs(v));
  std::vector<int16_t> out(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    out[i] = static_cast<int16_t>(std::lround(x[i] / peak * 0.89 * 32767.0));
  return out;
}

// Fades the first ms of a one-shot in, and its last ms out, so it starts
// and ends without a click.
void EaseEnds(std::vector<double>& x, int channels, double ms) {
  const size_t frames = x.size() / channels, n = static_cast<size_t>(ms * kRate / 1000);
  for (size_t i = 0; i < n && i < frames; ++i) {
    const double g = static_cast<double>(i) / n;
    for (int c = 0; c < channels; ++c) x[(frames - 1 - i) * channels + c] *= g;
  }
}

}  // namespace

Sound JetEngineSound() {
  // Two seconds; every periodic part fits a whole number of cycles into it
  // and the noise is cross-faded over its own continuation, so the loop
  // point is inaudible.
  const double loop = 2.0, fade = 0.3;
  const size_t n = static_cast<size_t>(loop * kRate), x = static_cast<size_t>(fade * kRate);
  Noise noise(0x5EED1);
  Biquad roar = Biquad::LowPass(700, 0.8), roarHigh = Biquad::BandPass(1800, 0.9);
  Biquad rumble = Biquad::LowPass(110, 0.7), hiss = Biquad::HighPass(4000, 0.7);
  std::vector<double> raw(n + x);
  for (size_t i = 0; i < raw.size(); ++i) {
    const double w = noise.Next();
    // Broadband jet noise: most energy low, a body around 1-2 kHz and some air.
    raw[i] = 1.0 * roar.Run(w) + 0.45 * roarHigh.Run(noise.Next()) + 1.6 * rumble.Run(noise.Next()) +
             0.12 * hiss.Run(w);
  }
  std::vector<double> s(n);
  for (size_t i = 0; i < n; ++i) {
    double v = raw[i];
    if (i < x) {
      const double g = static_cast<double>(i) / x;
      v = raw[i] * std::sqrt(g) + raw[n + i] * std::sqrt(1 - g);
    }
    const double t = static_cast<double>(i) / kRate;
    // A slow flutter of the roar and the turbine's whine with its overtone,
    // wavering a little.
    const double flutter = 1.0 + 0.12 * std::sin(2 * kPi * 3.0 * t / loop * 2) +
                           0.06 * std::sin(2 * kPi * 7.0 * t / loop);
    const double wobble = 0.8 * std::sin(2 * kPi * 3.0 * t / loop);
    const double whine = 0.045 * std::sin(2 * kPi * 3150.0 * t + wobble) +
                         0.02 * std::sin(2 * kPi * 6300.0 * t + 2 * wobble) +
                         0.03 * std::sin(2 * kPi * 1050.0 * t + wobble / 3);
    s[i] = v * flutter + whine;
  }
  return {1, kSoundRate, ToPcm(s)};
}

Sound GunfireSound() {
  const double length = 1.2;
  const size_t n = static_cast<size_t>(length * kRate);
  Noise noise(0xCA770);
  Biquad crack = Biquad::HighPass(1500, 0.7), boom = Biquad::LowPass(220, 0.9);
  Biquad tail = Biquad::LowPass(650, 0.7), body = Biquad::BandPass(500, 1.2);
  std::vector<double> s(n);
  double phase = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate, w = noise.Next();
    // The thump's pitch falls from 90 to 40 Hz as the pressure wave spreads.
    const double f = 40.0 + 50.0 * std::exp(-t / 0.06);
    phase += 2 * kPi * f / kRate;
    s[i] = 1.4 * crack.Run(w) * Hit(t, 0.0005, 0.012) +
           0.9 * body.Run(w) * Hit(t, 0.001, 0.05) +
           2.2 * boom.Run(noise.Next()) * Hit(t, 0.002, 0.18) +
           0.8 * std::sin(phase) * Hit(t, 0.002, 0.11) +
           0.9 * tail.Run(noise.Next()) * Hit(t - 0.05, 0.08, 0.35);
  }
  EaseEnds(s, 1, 60);
  return {1, kSoundRate, ToPcm(s)};
}

Sound ExplosionSound() {
  const double length = 3.0;
  const size_t n = static_cast<size_t>(length * kRate);
  Noise shared(0xB00A), crackle(0xC4AC);
  Noise own[2] = {Noise(0xB1), Noise(0xB2)};
  Biquad blast = Biquad::LowPass(2500, 0.7);
  Biquad bodyL = Biquad::LowPass(260, 0.8), bodyR = Biquad::LowPass(260, 0.8);
  Biquad deepL = Biquad::LowPass(70, 0.7), deepR = Biquad::LowPass(70, 0.7);
  Biquad sparks = Biquad::BandPass(2200, 1.5);
  std::vector<double> s(n * 2);
  double sparkLevel = 0, phase = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double b = blast.Run(shared.Next()) * Hit(t, 0.002, 0.07);
    // Debris crackle: random pops, thinning out as the fire dies.
    if (crackle.Next() > 1.0 - 0.004 * std::exp(-t / 0.9)) sparkLevel = 0.7 + 0.3 * crackle.Next();
    sparkLevel *= 0.9985;
    const double c = sparks.Run(crackle.Next()) * sparkLevel;
    phase += 2 * kPi * (30.0 + 25.0 * std::exp(-t / 0.15)) / kRate;
    const double thump = std::sin(phase) * Hit(t, 0.004, 0.35);
    const double env = Hit(t, 0.015, 0.75), deepEnv = Hit(t, 0.03, 1.1);
    const double l = 1.6 * bodyL.Run(own[0].Next()) * env + 2.5 * deepL.Run(own[0].Next()) * deepEnv;
    const double r = 1.6 * bodyR.Run(own[1].Next()) * env + 2.5 * deepR.Run(own[1].Next()) * deepEnv;
    s[2 * i] = b + l + 0.6 * thump + 0.5 * c;
    s[2 * i + 1] = b + r + 0.6 * thump + 0.4 * c;
  }
  EaseEnds(s, 2, 200);
  return {2, kSoundRate, ToPcm(s)};
}

Sound MissileLaunchSound() {
  const double length = 2.2;
  const size_t n = static_cast<size_t>(length * kRate);
  Noise noise(0x415511E);
  Biquad pop = Biquad::LowPass(1200, 0.8), roar = Biquad::LowPass(380, 0.8);
  Biquad hiss = Biquad::BandPass(700, 1.1);
  std::vector<double> s(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate, w = noise.Next();
    // The motor's hiss climbs from 700 Hz to 2.6 kHz as it speeds up.
    if (i % 32 == 0) hiss.Retune(700.0 + 1900.0 * std::min(1.0, t / 1.4), 1.1, 2);
    const double motor = std::min(1.0, t / 0.06) * (t < 1.1 ? 1.0 : std::exp(-(t - 1.1) / 0.35));
    s[i] = 1.3 * pop.Run(noise.Next()) * Hit(t, 0.001, 0.025) + 1.6 * hiss.Run(w) * motor +
           1.1 * roar.Run(noise.Next()) * motor * (0.85 + 0.15 * std::sin(2 * kPi * 9 * t));
  }
  EaseEnds(s, 1, 80);
  return {1, kSoundRate, ToPcm(s)};
}

std::vector<uint8_t> EncodeWave(const Sound& sound) {
  const uint32_t dataBytes = static_cast<uint32_t>(sound.samples.size() * 2);
  const uint16_t block = static_cast<uint16_t>(sound.channels * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + size_t{dataBytes});
  auto u32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&out](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto id = [&out](const char* s) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(s[i]));
  };
  id("RIFF");
  u32(4 + 8 + 16 + 8 + dataBytes);
  id("WAVE");
  id("fmt ");
  u32(16);
  u16(1);
  u16(static_cast<uint16_t>(sound.channels));
  u32(static_cast<uint32_t>(sound.rate));
  u32(static_cast<uint32_t>(sound.rate) * block);
  u16(block);
  u16(16);
  id("data");
  u32(dataBytes);
  for (int16_t v : sound.samples) u16(static_cast<uint16_t>(v));
  return out;
}

}  // namespace dataset
