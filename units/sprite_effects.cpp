// The sprite effects: frame sets, the one-shot pool and the looping draws.
#include "units/sprite_effects.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "frame/device_objects.h"
#include "frame/texture_registry.h"
#include "platform/sys/paths.h"
#include "world/camera.h"

// Plays short picture sequences from bitmap frames, added onto the scene by blending. Init has to
// run first: until then setCount is 0, and Spawn, DrawFrame and DrawFan turn down every set. Spawn
// moves a record from the free list to the live list; UpdateAndDraw ages it, draws it and hands it
// back when its last frame is over. DrawFrame and DrawFan bypass the pool and take the time and
// world matrix from the caller. The drawing methods share one material handle, which SetAlpha
// rewrites before each primitive.
SpriteEffects* gSpriteEffects = nullptr;

// Muzzle smoke, fire, smoke, a flash, the crash fireball, a burning wreck,
// the shell burst and the smoke puff of the puff ring. The last one sits in
// folder "09".
const SpriteSetDefinition kSpriteSets[kSpriteSetCount] = {
    {"01", "tf", 4, 2, 2},       {"02", "R_fire", 4, 2, 2},  {"03", "R_smoke", 9, 2, 2},
    {"04", "Bbb0", 1, 2, 2},     {"05", "Rrr", 12, 16, 18},  {"06", "Tank_f", 17, 4, 8},
    {"07", "paobz", 15, 4, 8},   {"09", "smoke", 1, 5, 10}};

namespace {

// Set numbers are indices from 0, so 1 is the set in folder 02 and 2 the one in folder 03.
constexpr int kFanFrameSet = 1;
constexpr float kFrameAlpha = 0.7f;
constexpr float kFanAlpha = 0.5f;
constexpr int kSmokeSet = 2;

uint32_t Bits(bool on) { return on ? 1u : 0u; }

}  // namespace

// Keeps the result within 0 to n - 1, so it can index the frame arrays. With n 4 and duration 0.1,
// time 0.55 is step 5 and gives frame 1; time -0.15 is step -1 and gives -1 + 4 - 1, frame 2.
int LoopFrame(float time, float duration, int n) {
  if (n <= 0 || !(duration > 0.0f)) return 0;
  const double f = std::trunc(static_cast<double>(time) / duration);
  // An infinite or NaN time must not reach the casts below, where converting it to int would be
  // undefined.
  if (!std::isfinite(f)) return 0;
  if (f < 0.0) return static_cast<int>(std::fmod(f, n)) + n - 1;
  return static_cast<int>(std::fmod(f, n));
}

// The free list is a stack of pointers into records_, with freeTop as its height. A copied object
// would point into the first one's records, hence the deleted copy operations.
SpriteEffects::SpriteEffects() {
  for (int i = 0; i < kPoolSize; ++i) freeList[i] = &records_[i];
  freeTop = kPoolSize;
}

void SpriteEffects::Init(plat::Device3D* device) {
  // Refilling the stack drops effects still running, so liveCount must fall to 0 with it;
  // otherwise a record could be free and live at once.
  freeTop = poolSize;
  liveCount = 0;
  for (int i = 0; i < kPoolSize; ++i) freeList[i] = &records_[i];
  // Three triangles from the tip, then the same three with reversed winding, so that back-face
  // culling cannot hide the fan from either side.
  const uint16_t fan[18] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 2, 1, 0, 3, 2, 0, 4, 3};
  std::copy(std::begin(fan), std::end(fan), fanIndices);
  material = plat::D3DMATERIAL{};
  material.ambient = {0.2f, 0.2f, 0.2f, 0.92f};
  material.emissive = {1.0f, 1.0f, 1.0f, 1.0f};
  material.power = 40.0f;
  material.rampSize = 16;

  setCount = kSpriteSetCount;
  // Clearing first makes resize start every set empty. The five arrays share one index, the set
  // number.
  sets.clear();
  sets.resize(static_cast<size_t>(setCount));
  setQuads.resize(static_cast<size_t>(setCount));
  setFans.resize(static_cast<size_t>(setCount));
  setSizes.resize(static_cast<size_t>(setCount));
  setLift.resize(static_cast<size_t>(setCount));
  const TextureDeviceRules rules = device ? TextureRulesOf(*device) : TextureDeviceRules{};
  const std::string saved = plat::GetCurrentFolder();
  for (int s = 0; s < setCount; ++s) {
    const SpriteSetDefinition& d = kSpriteSets[s];
    const float h = d.size;
    setSizes[static_cast<size_t>(s)] = h;
    setLift[static_cast<size_t>(s)] = d.lift;
    // A square facing -z (the camera, once turned by its heading).
    setQuads[static_cast<size_t>(s)] = {{{-h, h, 0, 0, 0, -1, 0.01f, 0.01f},
                                         {h, h, 0, 0, 0, -1, 0.99f, 0.01f},
                                         {-h, -h, 0, 0, 0, -1, 0.01f, 0.99f},
                                         {h, -h, 0, 0, 0, -1, 0.99f, 0.99f}}};
    // A fan opening backwards along -x from its tip at the origin: the
    // frame's bottom edge at the tip, its top at the open end.
    const float len = 2.0f * h, r = 0.5f * h;
    // For a size of 2 the open end lies 4 behind the tip with a radius of 1. The picture's width
    // is spread over the four rim points, u from 0.05 to 0.95.
    setFans[static_cast<size_t>(s)] = {{{0, 0, 0, 1, 0, 0, 0.5f, 0.98f},
                                        {-len, r, 0, 0, 1, 0, 0.05f, 0.02f},
                                        {-len, 0, r, 0, 0, 1, 0.35f, 0.02f},
                                        {-len, -r, 0, 0, -1, 0, 0.65f, 0.02f},
                                        {-len, 0, -r, 0, 0, -1, 0.95f, 0.02f}}};

    SpriteSet& set = sets[static_cast<size_t>(s)];
    set.frameCount = d.frameCount;
    set.frames = std::make_unique<BitmapTexture[]>(static_cast<size_t>(d.frameCount));
    set.frameTextures.assign(static_cast<size_t>(d.frameCount), nullptr);
    set.frameDurations.assign(static_cast<size_t>(d.frameCount), kFrameDuration);
    // Without a device the geometry and frame counts are still in place, so effects can be spawned
    // and aged; only their pictures stay null.
    if (!device) continue;
    // Into exp, then the set's own folder; without it the frames are looked
    // for in exp itself.
    plat::SetCurrentFolder(saved);
    if (plat::SetCurrentFolder("exp")) plat::SetCurrentFolder(d.folder);
    for (int k = 0; k < d.frameCount; ++k) {
      char name[64];
      // File numbers start at 1 and have at least two digits: frame 0 of prefix "tf" is tf01.bmp.
      std::snprintf(name, sizeof name, "%s%.2d.bmp", d.prefix, k + 1);
      BitmapTexture& frame = set.frames[static_cast<size_t>(k)];
      frame.alphaKey = 0;
      // A failed load leaves its slot null without shortening the set, so the timing of the other
      // frames stays the same.
      if (frame.Load(rules, name)) set.frameTextures[static_cast<size_t>(k)] = frame.set.texture;
    }
  }
  plat::SetCurrentFolder(saved);
}

// With all five records running the new effect is dropped; no older one is cut short. Every record
// is in exactly one of the two lists, which keeps liveCount within the array.
void SpriteEffects::Spawn(int set, float x, float y, float z) {
  if (freeTop < 1 || freeTop > poolSize || set < 0 || set >= setCount) return;
  SpriteEffect* e = freeList[--freeTop];
  *e = SpriteEffect{set, 0.0f, x, y, z};
  live[liveCount++] = e;
}

plat::Surface* SpriteEffects::FrameTexture(int set, int k) const {
  if (set < 0 || set >= setCount || static_cast<size_t>(set) >= sets.size()) return nullptr;
  const SpriteSet& s = sets[static_cast<size_t>(set)];
  if (k < 0 || k >= s.frameCount || static_cast<size_t>(k) >= s.frameTextures.size()) return nullptr;
  return s.frameTextures[static_cast<size_t>(k)];
}

// Alpha is the weight of the sprite under SRCALPHA blending. Diffuse colour is black, so the
// scene's lights add none through it; the brightness comes mainly from the white emissive colour
// set in Init.
void SpriteEffects::SetAlpha(plat::Device3D* device, float alpha) {
  material.diffuse = {0.0f, 0.0f, 0.0f, alpha};
  device->SetLightState(plat::D3DLIGHTSTATE_MATERIAL, gSharedMaterialHandle);
  device->SetMaterial(gSharedMaterialHandle, material);
}

// Takes the fog state from the camera instead of saving the earlier one; without a camera fog ends
// up off.
void SpriteEffects::RestoreFog(plat::Device3D* device) {
  device->SetRenderState(plat::D3DRENDERSTATE_FOGENABLE, Bits(gCamera && gCamera->fogEnabled));
}

// A null device skips the drawing but not the ageing, so effects still end and free their records.
void SpriteEffects::UpdateAndDraw(plat::Device3D* device, float dt) {
  if (device) {
    // Depth writes are off so that overlapping quads do not cut each other out. Fog is off too,
    // because with additive blending the fog colour would be added over the whole quad.
    device->SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 0);
    device->SetLightState(plat::D3DLIGHTSTATE_MATERIAL, gSharedMaterialHandle);
    device->SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    device->SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA);
    device->SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_ONE);
    device->SetRenderState(plat::D3DRENDERSTATE_FOGENABLE, 0);
  }
  // Quads turn with the camera's yaw only and stay upright when it pitches.
  const float heading = gCamera ? gCamera->yaw : 0.0f;
  // Ended effects go back to the pool; the rest close up in start order.
  int32_t kept = 0;
  for (int32_t i = 0; i < liveCount; ++i) {
    SpriteEffect* e = live[i];
    const SpriteSet& set = sets[static_cast<size_t>(e->set)];
    const float duration = set.frameDurations.empty() ? kFrameDuration : set.frameDurations[0];
    e->age += dt;
    const double frame = std::trunc(static_cast<double>(e->age) / duration);
    // Written as a negated test so that a NaN age also ends the effect. A set of 12 frames at 0.1
    // s runs for about 1.2 s.
    if (!(frame < set.frameCount)) {
      freeList[freeTop++] = e;
      continue;
    }
    // kept never passes i, so this overwrites only entries that were already read.
    live[kept++] = e;
    if (!device) continue;
    const float span = set.frameCount * duration;
    // Fades evenly from 1 to 0 over the whole run: 0.6 s into a 1.2 s effect alpha is 0.5.
    SetAlpha(device, (span - e->age) / span);
    // Smoke is centred on its spawn point. Set 4, with half size 16 and lift 18, has its lower
    // edge 2 above it.
    const float lift = e->set == kSmokeSet ? 0.0f : setLift[static_cast<size_t>(e->set)];
    device->SetTransform(plat::D3DTRANSFORMSTATE_WORLD,
                         ConcatMatrices(MakeTranslation(e->x, e->y + lift, e->z),
                                        MakeRotationY(heading)));
    device->SetTexture(0, FrameTexture(e->set, static_cast<int>(frame)));
    device->DrawPrimitive(plat::D3DPT_TRIANGLESTRIP, kSpriteVertexFormat,
                          setQuads[static_cast<size_t>(e->set)].data(), 4);
  }
  liveCount = kept;
  if (device) {
    // The blend factors stay additive here; whoever enables blending next has to set its own.
    device->SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    RestoreFog(device);
    device->SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 1);
  }
}

void SpriteEffects::DrawFrame(plat::Device3D* device, int set, float time) {
  if (set < 0 || set >= setCount || !device) return;
  const SpriteSet& s = sets[static_cast<size_t>(set)];
  const float duration = s.frameDurations.empty() ? kFrameDuration : s.frameDurations[0];
  const int n = s.frameCount;
  const int frame = LoopFrame(time, duration, n);
  // Smoke fades over one cycle, 9 frames or 0.9 s, so alpha lies between 0 and 1 only for times
  // within that first cycle. Other sets keep a fixed alpha.
  SetAlpha(device, set == kSmokeSet ? (duration * n - time) / (duration * n) : kFrameAlpha);
  device->SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  device->SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA);
  device->SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_ONE);
  device->SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 0);
  device->SetRenderState(plat::D3DRENDERSTATE_FOGENABLE, 0);
  device->SetTexture(0, FrameTexture(set, frame));
  device->DrawPrimitive(plat::D3DPT_TRIANGLESTRIP, kSpriteVertexFormat,
                        setQuads[static_cast<size_t>(set)].data(), 4);
  // Blending stays enabled on return, with the factor for ordinary transparency; DrawFan switches
  // it off instead.
  device->SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_INVSRCALPHA);
  RestoreFog(device);
  device->SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 1);
}

// Only the shape depends on set; frame count, duration and texture all come from set 1, so that
// set must exist as well.
void SpriteEffects::DrawFan(plat::Device3D* device, int set, float time) {
  // The fan takes its picture from the fire set.
  if (set < 0 || set >= setCount || kFanFrameSet >= setCount || !device) return;
  const SpriteSet& fire = sets[kFanFrameSet];
  const float duration = fire.frameDurations.empty() ? kFrameDuration : fire.frameDurations[0];
  const int frame = LoopFrame(time, duration, fire.frameCount);
  SetAlpha(device, kFanAlpha);
  device->SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  device->SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA);
  device->SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_ONE);
  device->SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 0);
  device->SetRenderState(plat::D3DRENDERSTATE_FOGENABLE, 0);
  device->SetTexture(0, FrameTexture(kFanFrameSet, frame));
  device->DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, kSpriteVertexFormat,
                               setFans[static_cast<size_t>(set)].data(), 5, fanIndices, 18);
  device->SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 0);
  RestoreFog(device);
  device->SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 1);
}
