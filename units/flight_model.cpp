// Piloting from the arrow keys: a flight frame of three axes turned by
// pitch and roll rates, with thrust, drag, lift and gravity, thinner air
// toward the type's ceiling and a stall below a fraction of cruise speed.
// After 30 seconds without an arrow key the autopilot takes the unit back.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "frame/input_state.h"
#include "units/flying_unit.h"
#include "units/heading.h"
#include "units/tactical_map.h"

Vector3 gPilotForward{1, 0, 0}, gPilotUp{0, 1, 0}, gPilotSide{0, 0, 1};
float gPilotPitchRate = 0.0f, gPilotRollRate = 0.0f;
float gPilotHoldUp = 0.0f, gPilotHoldDown = 0.0f, gPilotHoldLeft = 0.0f, gPilotHoldRight = 0.0f;
float gPilotIdle = 35.0f;

void ResetPilotState() {
  gPilotForward = {1, 0, 0}, gPilotUp = {0, 1, 0}, gPilotSide = {0, 0, 1};
  gPilotPitchRate = gPilotRollRate = 0.0f;
  gPilotHoldUp = gPilotHoldDown = gPilotHoldLeft = gPilotHoldRight = 0.0f;
  gPilotIdle = 35.0f;
}

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTiny = 1e-17f;
// Seconds without an arrow key before the autopilot takes over again.
constexpr float kPilotIdleLimit = 30.0f;

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vector3 Scaled(const Vector3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
Vector3 Plus(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// Turns the vectors about a unit axis.
void TurnAbout(const Vector3& axis, float angle, std::initializer_list<Vector3*> vectors) {
  Matrix4 m;
  MakeAxisRotation(m, axis, angle);
  for (Vector3* v : vectors) {
    Vector3 out;
    if (TransformVector(out, *v, m) == kMatrixOk) *v = out;
  }
}

// Rounding drifts the frame apart over thousands of turns: keep it a right
// angled unit frame (F forward, U up, S = F x U).
void Orthonormalise(Vector3& f, Vector3& u, Vector3& s) {
  const float fl = std::sqrt(SquaredLength(f));
  f = fl > 1e-6f ? Scaled(f, 1.0f / fl) : Vector3{1, 0, 0};
  u = Plus(u, Scaled(f, -Dot(u, f)));
  const float ul = std::sqrt(SquaredLength(u));
  if (ul > 1e-6f) {
    u = Scaled(u, 1.0f / ul);
  } else {
    // Up collapsed onto forward: take the world's up, or x when flying straight up.
    u = std::fabs(f.y) < 0.9f ? Vector3{0, 1, 0} : Vector3{1, 0, 0};
    u = Plus(u, Scaled(f, -Dot(u, f)));
    u = Scaled(u, 1.0f / std::sqrt(SquaredLength(u)));
  }
  s = Cross(f, u);
}

void HoldKey(int32_t held, float& hold, float inc, float limit) {
  hold = held ? std::min(hold + inc, limit) : 0.0f;
}

}  // namespace

bool FlyingUnit::Pilot(float dt) {
  Vector3& F = gPilotForward;
  Vector3& U = gPilotUp;
  Vector3& S = gPilotSide;
  const float v = std::sqrt(SquaredLength(velocity));
  // Figures from a type file may be 0; they divide below, and a cruise speed
  // near 0 would make the drag too stiff for the step.
  const float k = std::max(cruiseSpeed, 1.0f);
  const float q = (v / k) * (v / k);
  const float inc = 5.0f * q * dt;

  if (!gInput.shiftHeld) {
    HoldKey(gInput.upHeld, gPilotHoldUp, inc, 5.5f * q);
    if (gInput.upHeld)
      gPilotPitchRate = std::max(
          gPilotPitchRate - (gPilotPitchRate / 0.3f + 1.0f) * gPilotHoldUp * dt * 0.5f, -0.18f);
    HoldKey(gInput.downHeld, gPilotHoldDown, inc, 5.5f * q);
    if (gInput.downHeld)
      gPilotPitchRate =
          std::min(gPilotPitchRate + (1.0f - gPilotPitchRate / 0.3f) * gPilotHoldDown * dt, 0.3f);
    HoldKey(gInput.leftHeld, gPilotHoldLeft, inc, 19.9f * q);
    if (gInput.leftHeld)
      gPilotRollRate =
          std::max(gPilotRollRate - (gPilotRollRate / 3.0f + 1.0f) * gPilotHoldLeft * dt, -3.0f);
    HoldKey(gInput.rightHeld, gPilotHoldRight, inc, 19.9f * q);
    if (gInput.rightHeld)
      gPilotRollRate =
          std::min(gPilotRollRate + (1.0f - gPilotRollRate / 3.0f) * gPilotHoldRight * dt, 3.0f);
    if (gInput.upHeld || gInput.downHeld || gInput.leftHeld || gInput.rightHeld) {
      if (gPilotIdle >= kPilotIdleLimit) {
        gInput.chaseMode = 4;
        if (gTacticalMap) gTacticalMap->chaseDistance = 2.0f * radius;
      }
      gPilotIdle = 0.0f;
    }
  }
  const float damping = std::max(1.0f - 2.0f * dt, 0.5f);
  gPilotPitchRate *= damping;
  gPilotRollRate *= damping;

  if (gPilotIdle >= kPilotIdleLimit) {
    pilotFlags |= kPilotRealign;
    return false;
  }

  if (v < 0.35f * k) {
    const float w = std::sqrt(F.x * F.x + F.z * F.z + kTiny);
    const Vector3 axis{-F.z / w, 0.0f, F.x / w};
    if (w > 1e-6f) TurnAbout(axis, (1.0f - v / (0.35f * k)) * (0.2f * w + 0.01f) * dt, {&S, &U, &F});
  }
  gPilotIdle += dt;

  if (pilotFlags & kPilotRealign) {
    pilotFlags &= ~kPilotRealign;
    F = {std::cos(heading) * std::cos(pitch), std::sin(pitch), std::sin(heading) * std::cos(pitch)};
    S = Scaled(Vector3{-F.z, 0.0f, F.x}, 1.0f / std::sqrt(F.x * F.x + F.z * F.z + kTiny));
    TurnAbout(F, -roll, {&S});
    U = Cross(S, F);
  }
  TurnAbout(F, gPilotRollRate * dt, {&S, &U, &F});
  TurnAbout(S, -gPilotPitchRate * dt, {&F, &U, &S});
  Orthonormalise(F, U, S);

  const Vector3 V = velocity;
  const float a = ceiling > 0.0f ? std::max((ceiling - position.y) / ceiling, 0.1f) : 0.1f;
  const float T = 0.03f * k + 5.0f;
  const Vector3 drag = Scaled(V, -(T / (1.9f * k)) * a * (0.7f * a + 0.3f));
  const Vector3 thrust = Scaled(F, (a + 0.01f) * T);
  const Vector3 cross = Cross(F, Cross(F, V));
  float lift = 8.9f / (1.0f + 0.005f * k) * (v / k) * a * Dot(cross, U) * 0.01f * v;
  if (lift > 90.0f) lift = 90.0f;
  if (lift < 0.0f) lift = std::max(lift * 0.8f, -65.0f);
  const Vector3 aero = Scaled(Plus(Scaled(U, lift + 0.05f * v), Scaled(cross, 0.2f)), a);
  const Vector3 induced = v > 0.0f ? Scaled(V, -0.005f * std::fabs(lift) / v) : Vector3{};
  Vector3 acc = Plus(Plus(thrust, drag), Plus(induced, aero));
  acc.y -= 9.8f;
  velocity = Plus(V, Scaled(acc, dt));
  speed = std::sqrt(SquaredLength(velocity));

  pitch = std::asin(std::clamp(F.y, -1.0f, 1.0f));
  const float w = std::sqrt(F.x * F.x + F.z * F.z + kTiny);
  const float h = HeadingOf(F.x, F.z, w);
  const float dh = WrapAngle(h - heading);
  heading = h;
  const Vector3 level{-F.z / w, 0.0f, F.x / w};
  roll = std::asin(std::clamp(Dot(level, U), -0.999999f, 0.999999f));
  if (Dot(Cross(F, level), U) > 0.0f) roll = kPi - roll;
  if (roll < 0.0f) roll += 2.0f * kPi;
  if (std::fabs(dh) > 1.5f) roll += dh;
  return true;
}
