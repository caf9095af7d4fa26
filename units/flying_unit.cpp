// The aircraft's update and draw: firing clock, re-targeting, autopilot with
// terrain look-ahead and banking, the common move, trails and engine sound;
// the draw at a level of detail with flames and propellers. Piloting from
// the keyboard is in flight_model.cpp.
#include "units/flying_unit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "frame/device_objects.h"
#include "platform/sys/random.h"
#include "units/aircraft_types.h"
#include "units/heading.h"
#include "units/mesh_table.h"
#include "units/unit_effects.h"
#include "world/camera.h"
#include "world/scene_world.h"

namespace {

// Each update of a living unit runs in a fixed order: weapons, choice of target, steering, then
// the move. Steering, by Pilot or Autopilot, only sets velocity and attitude; CommonSteps then
// applies the velocity and builds the matrix that places trails and sound, so it has to come last.
// Render draws from the resulting position and angles, and takes the shared clock for the body's
// shake and the flame size. A unit without hit points leaves this path for SinkAndCrash and is not
// drawn here.
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;
// Added under square roots so that a zero vector gives a divisor of about 3e-9 instead of 0; in
// sums of ordinary size it vanishes in rounding.
constexpr float kTiny = 1e-17f;
// A unit this close to its target point picks a new one.
constexpr float kNewTargetDistance = 20.1f;
// Engine sound only this close to the camera.
constexpr float kEngineSoundRange = 9000.0f;

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vector3 Scaled(const Vector3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
Vector3 Plus(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 Minus(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 Unit(const Vector3& v) { return Scaled(v, 1.0f / std::sqrt(SquaredLength(v) + kTiny)); }

// The grid lies along negative z in unit coordinates, while HeightAt is given the positive
// distance.
float TerrainAt(float x, float z) { return gWorld.HeightAt(x, -z); }

}  // namespace

// Uses the cruise speed the base class starts with; changing cruiseSpeed later does not touch this
// velocity.
FlyingUnit::FlyingUnit() { velocity = {0.0f, 0.0f, -cruiseSpeed}; }

FlyingUnit::~FlyingUnit() {
  if (engineVoice) UnitReleaseEngineVoice(engineVoice);
}

// The size ratio falls with distance: a radius of 10 seen from 150 gives 0.067 and level 1, from
// 500 it gives 0.02 and level 2.
int FlyingUnit::LevelForRatio(float q) {
  if (q > 0.1f) return 0;
  if (q > 0.05f) return 1;
  if (q > 0.01f) return 2;
  if (q < 0.001f) return -1;
  return 3;
}

// Shifts one coordinate of the old target by up to 50 and takes the other two from the unit.
// Values 2 and 3 both land in the default, so z is picked half the time.
void FlyingUnit::PickNewTarget() {
  switch (plat::Rand() & 3) {
    case 0:
      targetPoint = {targetPoint.x + 50.0f * std::sin(heading), position.y, position.z};
      break;
    case 1:
      targetPoint = {position.x, targetPoint.y + 50.0f * std::sin(roll + heading), position.z};
      break;
    default:
      targetPoint = {position.x, position.y, targetPoint.z + 50.0f * std::cos(heading)};
      break;
  }
}

int FlyingUnit::Update(float dt) {
  clock += dt;
  if (hitPoints <= 0) {
    SinkAndCrash(dt);
    // A wreck makes no engine sound.
    if (engineVoice) {
      UnitReleaseEngineVoice(engineVoice);
      engineVoice = 0;
    }
    return 0;
  }

  // The clock restarts from a remainder of x, so units at different places fire out of step. At x
  // = 11, missiles restart at -0.5 and wait 5.5 seconds, other weapons at 1 and wait 4. A machine
  // gun as the only weapon restarts at 4.6 and fires again after 0.4.
  if (clock > 5.0f) {
    const float x = position.x;
    if (weaponFlags & kWeaponMissiles)
      clock = -(x - 3.5f * std::trunc(x * 0.2857143f));
    else
      clock = x - 2.5f * std::trunc(x * 0.4f);
    if (weaponFlags == kWeaponMachineGun) clock = x - 0.4f * std::trunc(x * 2.5f) + 4.4f;
    FireWeapons();
  }

  Vector3 d = Minus(targetPoint, position);
  float length = std::sqrt(SquaredLength(d) + kTiny);
  if (length < kNewTargetDistance) {
    PickNewTarget();
    d = Minus(targetPoint, position);
    length = std::sqrt(SquaredLength(d) + kTiny);
  }
  const Vector3 toTarget = Scaled(d, 1.0f / length);
  stateFlags &= ~kUnitHalted;
  const float floor = TerrainAt(position.x, position.z) + halfExtent.y;

  // Pilot runs only with the keyboard flag set. When it returns false it has left velocity and
  // angles alone, so the autopilot can fly this same step.
  if (!(pilotFlags & kPilotKeyboard) || !Pilot(dt)) Autopilot(dt, toTarget, floor);
  CommonSteps(dt);
  return 0;
}

void FlyingUnit::Autopilot(float dt, const Vector3& u, float floor) {
  const Vector3 e = Unit(velocity);
  const Vector3 c = Minus(u, e);
  const float cLength = VectorLength(c);
  // The double cross product keeps only the part of the correction at right angles to the flight
  // direction, so steering turns the unit rather than speeding it up.
  Vector3 r = Cross(e, Cross(c, e));
  const float y = position.y;
  // Fades a steep climb above 10000: the factor is 1 there and 0.5 at 11000. The next line
  // likewise softens dives near the ground, from 0.9 at 3000 above the floor to 0 on it.
  if (r.y > 0.9f && y > 10000.0f) r.y *= 1000.0f / (y - 9000.0f);
  if (r.y < -0.2f && y - floor < 3000.0f) r.y *= (y - floor) * 0.0003f;
  // A difference longer than 1 means the target is over 60 degrees off; the pull is then held at
  // full strength.
  if (cLength > 1.0f) r = Unit(r);

  const float hz = std::sqrt(e.x * e.x + e.z * e.z + kTiny);
  const Vector3 right{e.z / hz, 0.0f, -e.x / hz};
  const Vector3 lift{-e.x * e.y / hz, hz, -e.z * e.y / hz};

  const ModelMesh* mesh = OwnMesh();
  float g = 5.0f - (mesh ? mesh->boundsMin.y : 0.0f);
  if (e.y > 0.5f)
    g = 300.0f * e.y;
  else if (e.y > 0.05f)
    g *= e.y * 20.0f;
  // Wanted clearance minus present height: adding the terrain ahead and subtracting the climb
  // until then gives the shortfall at that point.
  const float k = g - y;

  // The look-ahead weights divide by the speed: a stopped unit looks at a
  // crawl's worth of ground instead.
  const float s = speed;
  const float sw = std::max(std::fabs(s), 1e-3f);
  float m = 0.0f;
  // Seven samples look 1 to 7 seconds ahead, eight more look 2.3 to 18.4 updates ahead for ground
  // just in front. Since m starts at 0, only a shortfall counts, and the worst weighted one wins.
  for (int i = 1; i <= 15; ++i) {
    float t, w;
    if (i <= 7) {
      t = static_cast<float>(i);
      w = 155.0f / ((t + 3.0f) * t * sw);
    } else {
      t = 2.3f * static_cast<float>(i - 7) * dt;
      w = 55.0f / ((t + 5.0f) * sw);
    }
    const float n =
        (TerrainAt(position.x + t * e.x * s, position.z + t * e.z * s) + k - t * velocity.y) * w;
    m = std::max(m, n);
  }
  // Rises by at most dt * turnRate per update but drops to a lower demand at once, so the unit
  // eases into a climb and stops pulling up as soon as the ground allows.
  climbCommand += std::min(m - climbCommand, dt * turnRate);
  r = Plus(r, Scaled(lift, climbCommand));

  const Vector3 rHat = Unit(r);
  float ts = dt * turnRate;
  // Stepping only 0.8 of a small remaining difference keeps the direction from swinging past the
  // target.
  if (ts > cLength) ts = 0.8f * cLength;
  velocity = Scaled(Plus(e, Scaled(rHat, ts)), s);

  // The 0.3 of lift stands in for weight: with no correction the bank is 0, and a sideways pull of
  // 0.3 banks the unit 45 degrees.
  const Vector3 b = Unit(Plus(r, Scaled(lift, 0.3f)));
  float bank = -std::asin(std::clamp(Dot(b, right), -0.999999f, 0.999999f));
  if (Dot(b, lift) < 0.0f) bank = kPi - bank;
  if (bank < 0.0f) bank += kTwoPi;

  const Vector3& v = velocity;
  const float h = HeadingOf(v.x, v.z, std::sqrt(v.x * v.x + v.z * v.z + kTiny));
  const float dh = WrapAngle(h - heading);
  heading = h;
  pitch = std::asin(std::clamp(v.y / std::sqrt(SquaredLength(v) + kTiny), -1.0f, 1.0f));

  // Wrapping makes the roll take the shorter way round; subtracting rollRate below damps it.
  const float spring = WrapAngle(bank - roll);
  rollRate += std::clamp(spring - rollRate, -5.5f, 5.5f) * dt;
  rollRate = std::clamp(rollRate, -5.5f, 5.5f);
  roll += rollRate * dt;
  if (roll > kTwoPi) roll -= kTwoPi;
  else if (roll < 0.0f) roll += kTwoPi;

  // Passing near the vertical flips the heading by about half a turn in one update; roll takes up
  // the jump. A target straight above or below is nudged in x to give the heading a direction.
  if (std::fabs(dh) > 1.5f) {
    roll += dh;
    if (std::fabs(position.x - targetPoint.x) < 0.1f && std::fabs(position.z - targetPoint.z) < 0.1f)
      targetPoint.x += 1.0f;
  }
}

void FlyingUnit::CommonSteps(float dt) {
  previousPosition.x = position.x;
  previousPosition.z = position.z;
  position = Plus(position, Scaled(velocity, dt));
  const float f = TerrainAt(position.x, position.z) + halfExtent.y;
  // On the ground a fifth of the sinking speed bounces back: -10 becomes 2.
  if (position.y < f) {
    position.y = f;
    if (velocity.y < 0.0f) velocity.y *= -0.2f;
  }
  const float cell = gWorld.cellSize;
  // The inner max and min keep the bounds in order on a tiny grid, as std::clamp requires.
  position.x = std::clamp(position.x, 0.1f, std::max(0.1f, (gWorld.GridColumns() - 2) * cell));
  position.z = std::clamp(position.z, std::min(-0.1f, (2 - gWorld.GridRows()) * cell), -0.1f);
  if (!Refile() && (stateFlags & kUnitOutOfGrid)) {
    // Taken out: no trail, no engine sound.
    if (engineVoice) {
      UnitReleaseEngineVoice(engineVoice);
      engineVoice = 0;
    }
    return;
  }
  previousPosition.y = position.y;

  const Matrix4 world = UnitWorldMatrix(roll, pitch, heading, position);
  Vector3 soundPoint = position;
  if (type) {
    int k = 0;
    for (const ExhaustPoint& p : type->exhausts) {
      if (!(p.kind & kPointTrail)) continue;
      const Vector3 at = TransformPoint({p.x, p.y, p.z}, world);
      // Set before the slot check, so the last trail point places the engine sound even when it
      // has no trail.
      soundPoint = TransformPoint({p.x, p.y, 0.0f}, world);
      // The unit has four trail slots; further trail points have no trail.
      if (k >= kTrailSlots) continue;
      TrailEmitter*& emitter = trailEmitters[k++];
      if (!emitter) {
        if (gUnitEffects.acquireEmitter) emitter = gUnitEffects.acquireEmitter();
      } else if (gUnitEffects.addTrailPoint) {
        gUnitEffects.addTrailPoint(emitter, at);
      }
    }
  }

  const Vector3 eye = gCamera ? gCamera->position : Vector3{};
  if (UnitSoundEnabled() && VectorLength(Minus(eye, position)) < kEngineSoundRange) {
    if (!engineVoice) engineVoice = UnitAcquireEngineVoice(*this);
    if (engineVoice) UnitPlayEngineVoice(engineVoice, soundPoint, velocity);
  } else if (engineVoice) {
    UnitReleaseEngineVoice(engineVoice);
    engineVoice = 0;
  }
}

int FlyingUnit::Render(plat::Device3D* device) {
  if (hitPoints <= 0 || !device) return 0;
  const bool still = (stateFlags & kUnitHalted) || airborne;
  const float b = still ? 0.0f : 0.01f * std::sin(15.0f * clock);
  device->SetLightState(plat::D3DLIGHTSTATE_MATERIAL, gSharedMaterialHandle);

  const Vector3 eye = gCamera ? gCamera->position : Vector3{};
  const float q = radius / std::sqrt(SquaredLength(Minus(position, eye)) + 1e-5f);
  const int level = LevelForRatio(q);
  // Leaves before the muzzle flash is handled, so its flag stays set until the unit is drawn.
  if (level < 0) return 0;

  float h = heading;
  if (h >= kTwoPi) h -= kTwoPi;
  else if (h < 0.0f) h += kTwoPi;
  // Written as a negated range test so that NaN also ends up as 0.
  if (!(h >= 0.0f && h < kTwoPi)) h = 0.0f;
  const Matrix4 world = UnitWorldMatrix(roll, pitch - b, h, position);
  device->SetTransform(plat::D3DTRANSFORMSTATE_WORLD, world);
  if (type) type->Draw(device, gSharedMaterialHandle, level);

  const ModelMesh* mesh = OwnMesh();
  if (stateFlags & kUnitMuzzleFlash) {
    stateFlags &= ~kUnitMuzzleFlash;
    Matrix4 m = ConcatMatrices(MakeRotationZ(flashTilt),
                               MakeTranslation(-muzzleOffset[0], muzzleOffset[1], 0.0f));
    m = ConcatMatrices(MakeRotationY(kPi), m);
    m = ConcatMatrices(
        UnitWorldMatrix(roll, pitch, heading,
                        {position.x, position.y - (mesh ? mesh->boundsMin.y : 0.0f), position.z}),
        m);
    device->SetTransform(plat::D3DTRANSFORMSTATE_WORLD, m);
    if (gUnitEffects.drawFan) gUnitEffects.drawFan(device, kSpriteMuzzleFlash, 0.0f);
    UnitPlaySound(kSoundGunOrCrash, position);
  }

  if (!type) return 0;
  // Changes sign after each rotor, so successive tilted rotors lean opposite ways.
  float sigma = 1.0f;
  for (const ExhaustPoint& p : type->exhausts) {
    const Matrix4 at = ConcatMatrices(world, MakeTranslation(p.x, p.y, p.z));
    if (p.kind & kPointFlame) {
      device->SetTransform(plat::D3DTRANSFORMSTATE_WORLD,
                           ConcatMatrices(at, MakeUniformScale(p.scaleX)));
      if (gUnitEffects.drawFlame) gUnitEffects.drawFlame(device, 20.0f + std::sin(clock));
      continue;
    }
    const int meshIndex = (p.kind & kPointPropeller) ? 1
                          : (p.kind & (kPointTiltedRotor | kPointTurnedRotor)) ? 2
                                                                                : -1;
    if (meshIndex < 0) continue;
    const ModelMesh* disc = gMeshTable ? gMeshTable->Mesh(meshIndex) : nullptr;
    // One angle serves all discs and moves per disc drawn, not by time: two discs advance it by 1
    // radian a frame.
    rotorAngle += 0.5f;
    if (rotorAngle > 6.283f) rotorAngle -= 6.283f;
    Matrix4 m = MakeRotationX(rotorAngle);
    if (meshIndex == 2) {
      m = ConcatMatrices(m, MakeScale(p.scaleX, p.scaleY, p.scaleZ));
      const Matrix4 tilt = (p.kind & kPointTiltedRotor)
                               ? MakeRotationZ(sigma > 0.0f ? -p.tilt : p.tilt)
                               : MakeRotationY(p.tilt);
      m = ConcatMatrices(tilt, m);
      sigma = -sigma;
    }
    // Without depth writes the disc does not hide what is drawn behind it later; they must be
    // switched on again for the next objects.
    device->SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 0);
    device->SetTransform(plat::D3DTRANSFORMSTATE_WORLD, ConcatMatrices(at, m));
    if (disc) disc->DrawColoured(device, gSharedMaterialHandle);
    device->SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 1);
  }
  return 0;
}
