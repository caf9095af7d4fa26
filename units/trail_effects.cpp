// Smoke trails: cross-sections laid along the exhaust path, aged, widened,
// faded and drawn as two crossed ribbons; and the additive flame fan.
#include "units/trail_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "frame/texture_registry.h"
#include "world/camera.h"
#include "world/frame_clock.h"

TrailEffects* gTrails = nullptr;
std::vector<uint16_t> gTrailIndices;

namespace {

constexpr int32_t kMinTrailLength = 2, kMaxTrailLength = 100;
constexpr float kHalfWidth = 0.45f;
constexpr float kTurnForSection = 0.05f;     // radians
constexpr float kStepForSection = 0.001f;
constexpr float kStraightForSection = 90000.0f;  // 300 units, squared
constexpr float kWidening = 1.9f;
constexpr float kTextureWrap = 100.0f;
constexpr uint32_t kFlameWhite = 0xFFFFFFFF;

int32_t TrailLength(int32_t length) { return std::clamp(length, kMinTrailLength, kMaxTrailLength); }

Vector3 Minus(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// A channel as shown: darker while at or below 227.
int32_t Shown(int32_t c) { return c <= 227 ? c - 100 : c; }

uint32_t Bits(int32_t c) { return static_cast<uint32_t>(std::clamp(c, 0, 255)); }

Vector3 CentreOf(const TrailVertex* s) {
  return {(s[0].x + s[1].x + s[2].x + s[3].x) * 0.25f, (s[0].y + s[1].y + s[2].y + s[3].y) * 0.25f,
          (s[0].z + s[1].z + s[2].z + s[3].z) * 0.25f};
}

float Ramp(float v, float from, float to) {
  const float f = (v - from) / (to - from);
  return f > 0.0f ? std::min(f, 1.0f) : 0.0f;  // a value that is no number stays unseen
}

// How much of a section shows to the eye: by its distance, and by its
// distance in its own half widths.
float EyeFade(const TrailVertex* s, const Vector3& eye) {
  const Vector3 centre = CentreOf(s);
  const float d = VectorLength(Minus(centre, eye));
  const float halfWidth = std::sqrt(SquaredLength(Minus({s[0].x, s[0].y, s[0].z}, centre)));
  return std::min(Ramp(d, kEyeFadeNear, kEyeFadeFar),
                  Ramp(d, kEyeFadeNearWidths * halfWidth, kEyeFadeFarWidths * halfWidth));
}

uint32_t LerpByte(uint32_t a, uint32_t b, int shift, float t) {
  const float x = static_cast<float>((a >> shift) & 0xFF), y = static_cast<float>((b >> shift) & 0xFF);
  return static_cast<uint32_t>(std::lround(x + (y - x) * t)) << shift;
}

// A section's four vertices copied with their alpha scaled by fade.
void PutSection(const TrailVertex* from, float fade, TrailVertex* to) {
  for (int i = 0; i < TrailEmitter::kVerticesPerSection; ++i) {
    to[i] = from[i];
    const uint32_t alpha = static_cast<uint32_t>(static_cast<float>(from[i].colour >> 24) * fade);
    to[i].colour = (from[i].colour & 0xFFFFFF) | std::min(alpha, 255u) << 24;
  }
}

// The section t of the way from a to b: places, texture and colours.
void LerpSection(const TrailVertex* a, const TrailVertex* b, float t, TrailVertex* out) {
  for (int i = 0; i < TrailEmitter::kVerticesPerSection; ++i) {
    out[i].x = a[i].x + (b[i].x - a[i].x) * t;
    out[i].y = a[i].y + (b[i].y - a[i].y) * t;
    out[i].z = a[i].z + (b[i].z - a[i].z) * t;
    out[i].u = a[i].u + (b[i].u - a[i].u) * t;
    out[i].v = a[i].v;
    out[i].colour = LerpByte(a[i].colour, b[i].colour, 24, t) |
                    LerpByte(a[i].colour, b[i].colour, 16, t) |
                    LerpByte(a[i].colour, b[i].colour, 8, t) | LerpByte(a[i].colour, b[i].colour, 0, t);
  }
}

// 24 indices for each pair of neighbouring sections: each of the two
// ribbons as a quad seen from both sides.
void BuildTrailIndices(int sections) {
  static constexpr uint16_t kPair[24] = {0, 1, 5, 0, 5, 4, 0, 5, 1, 0, 4, 5,
                                         2, 7, 3, 2, 6, 7, 2, 3, 7, 2, 7, 6};
  gTrailIndices.resize(static_cast<size_t>(sections - 1) * 24);
  for (int k = 0; k + 1 < sections; ++k)
    for (int i = 0; i < 24; ++i)
      gTrailIndices[static_cast<size_t>(k) * 24 + i] = static_cast<uint16_t>(4 * k + kPair[i]);
}

}  // namespace

TrailEmitter::TrailEmitter(int32_t trailLength) {
  const int32_t length = TrailLength(trailLength);
  capacity = 5 * length;
  lifetime = 1000 * length;
  sectionTimes.assign(static_cast<size_t>(capacity), 0);
  sections.resize(static_cast<size_t>(capacity) * kVerticesPerSection);
  for (int k = 0; k < capacity; ++k) {
    TrailVertex* s = Section(k);
    for (int i = 0; i < kVerticesPerSection; ++i)
      s[i] = {0, 0, 0, 0x80FF0000, 0.05f, (i == 0 || i == 2) ? 0.05f : 0.95f};
  }
}

void TrailEmitter::AddPoint(float x, float y, float z) { AddPointAt({x, y, z}, gFrameTimer.now); }

void TrailEmitter::AddPointAt(const Vector3& p, uint32_t now) {
  const int32_t time = static_cast<int32_t>(now);
  if (sectionCount == 0) {
    sectionCount = 1;
    TrailVertex* s = Section(0);
    for (int i = 0; i < kVerticesPerSection; ++i) s[i].x = p.x, s[i].y = p.y, s[i].z = p.z, s[i].u = 0;
    sectionStart = lastPoint = p;
    lastDirection = {0, 1, 0};
    lastDirectionLength = 1.0f;
    sectionTimes[0] = time;
    return;
  }

  // A new section where the path turns, or after a long straight piece.
  const Vector3 step = Minus(p, lastPoint);
  const float s = VectorLength(step) + 0.00001f;
  const float cosine =
      (step.x * lastDirection.x + step.y * lastDirection.y + step.z * lastDirection.z) /
      (s * lastDirectionLength);
  const float turn = std::acos(std::clamp(cosine, -1.0f, 1.0f));
  const bool due = (turn > kTurnForSection && s > kStepForSection) ||
                   SquaredLength(Minus(p, sectionStart)) > kStraightForSection;
  Vector3 piece;
  float pieceLength;
  if (due) {
    lastDirection = step;
    lastDirectionLength = s;
    sectionStart = lastPoint;
    lastPoint = p;
    piece = step;
    pieceLength = s;
  } else {
    lastPoint = p;
    piece = Minus(p, sectionStart);
    pieceLength = VectorLength(piece);
  }

  // The cross-section at p: one pair across the path and up, one pair
  // across it on the level. A piece of no length stands upright.
  const float len = std::max(pieceLength, 0.00001f);
  const float h = std::sqrt(piece.x * piece.x + piece.z * piece.z) + 0.00001f;
  const float a = piece.z / h, b = piece.x / h;
  const float c = -kHalfWidth * piece.y / len, e = kHalfWidth * h / len;

  if (due) {
    const int moved = sectionCount < capacity ? sectionCount : sectionCount - 1;
    std::memmove(Section(1), Section(0), sizeof(TrailVertex) * kVerticesPerSection * moved);
    std::memmove(&sectionTimes[1], &sectionTimes[0], sizeof(int32_t) * moved);
    if (sectionCount < capacity) ++sectionCount;
  }
  TrailVertex* v = Section(0);
  v[0].x = p.x + b * c, v[0].y = p.y + e, v[0].z = p.z + a * c;
  v[1].x = p.x - b * c, v[1].y = p.y - e, v[1].z = p.z - a * c;
  v[2].x = p.x + kHalfWidth * a, v[2].y = p.y, v[2].z = p.z - kHalfWidth * b;
  v[3].x = p.x - kHalfWidth * a, v[3].y = p.y, v[3].z = p.z + kHalfWidth * b;
  sectionTimes[0] = time;

  // The colour wanders with the clock, each channel within 200..255.
  const int64_t t = now, w = index / 2 + 1;
  red = std::clamp<int32_t>(red + static_cast<int32_t>((t * w) % 3) - 1, 200, 255);
  green = std::clamp<int32_t>(green + static_cast<int32_t>(((t + 1) * w) % 3) - 1, 200, 255);
  blue = std::clamp<int32_t>(blue + static_cast<int32_t>(((t + 2) * w) % 3) - 1, 200, 255);
  int32_t r = Shown(red), g = Shown(green), bl = Shown(blue);
  if (red <= 227 && green <= 227 && blue <= 227) r = g = bl = 227;
  const uint32_t colour = 0x80000000u | Bits(r) << 16 | Bits(g) << 8 | Bits(bl);

  // Along the trail the texture runs on from the section behind.
  const float behind = sectionCount > 1 ? Section(1)[0].u : 0.0f;
  const float u = 0.02f * pieceLength + behind + ((index & 1) ? 0.5f : 0.0f);
  for (int i = 0; i < kVerticesPerSection; ++i) {
    v[i].colour = colour;
    v[i].u = i < 2 ? u : u + 0.25f;
  }
  if (u + 0.25f > kTextureWrap)
    for (int k = 0; k < sectionCount; ++k)
      for (int i = 0; i < kVerticesPerSection; ++i) Section(k)[i].u -= kTextureWrap;
}

int TrailEmitter::Draw(plat::Device3D* device, uint32_t now) {
  if (sectionCount <= 0) return 0;
  const int64_t t = static_cast<int64_t>(static_cast<int32_t>(now));

  // 1. The tail: past its lifetime the oldest section slides toward the
  // next one, and is dropped once it would pass it.
  {
    const int oldest = sectionCount - 1;
    const int64_t o = sectionTimes[static_cast<size_t>(oldest)];
    if (t - o > lifetime) {
      bool drop = oldest == 0;
      double f = 0.0;
      if (!drop) {
        const int64_t span = sectionTimes[static_cast<size_t>(oldest - 1)] - o;
        f = span > 0 ? static_cast<double>(t - o - lifetime) / static_cast<double>(span) : 2.0;
        drop = f > 1.0;
      }
      if (drop) {
        --sectionCount;
        if (sectionCount <= 1) {
          sectionCount = 0;
          return 1;
        }
      } else {
        TrailVertex* from = Section(oldest);
        const TrailVertex* to = Section(oldest - 1);
        const float ff = static_cast<float>(f);
        for (int i = 0; i < kVerticesPerSection; ++i) {
          from[i].x += (to[i].x - from[i].x) * ff;
          from[i].y += (to[i].y - from[i].y) * ff;
          from[i].z += (to[i].z - from[i].z) * ff;
          from[i].u += (to[i].u - from[i].u) * ff;
        }
        sectionTimes[static_cast<size_t>(oldest)] = static_cast<int32_t>(t - lifetime);
      }
    }
  }

  // 2. Widen: each vertex moves away from a partner of its section.
  static constexpr int kOddPartner[4] = {2, 3, 1, 0}, kEvenPartner[4] = {3, 2, 0, 1};
  const int* partner = (index & 1) ? kOddPartner : kEvenPartner;
  const float dt = gFrameTimer.deltaSeconds;
  for (int k = 0; k < sectionCount; ++k) {
    TrailVertex* v = Section(k);
    const float dx = v[0].x - v[2].x, dy = v[0].y - v[2].y, dz = v[0].z - v[2].z;
    const float spread = kWidening * dt / (std::sqrt(dx * dx + dy * dy + dz * dz) + 0.00001f);
    float before[4][3];
    for (int i = 0; i < 4; ++i) before[i][0] = v[i].x, before[i][1] = v[i].y, before[i][2] = v[i].z;
    for (int i = 0; i < 4; ++i) {
      const float* q = before[partner[i]];
      v[i].x += spread * (before[i][0] - q[0]);
      v[i].y += spread * (before[i][1] - q[1]);
      v[i].z += spread * (before[i][2] - q[2]);
    }
  }

  // 3. Fade with age; the head never more than half opaque.
  const uint64_t perMs = 0xFF000000u / static_cast<uint32_t>(lifetime);
  for (int k = 0; k < sectionCount; ++k) {
    const int64_t remaining = sectionTimes[static_cast<size_t>(k)] + lifetime - t;
    uint32_t alpha = 0;
    if (remaining >= 0)
      alpha = static_cast<uint32_t>(std::min<uint64_t>(perMs * static_cast<uint64_t>(remaining),
                                                       0xFF000000u) >> 24);
    if (k == 0) alpha &= 0x80;
    TrailVertex* v = Section(k);
    for (int i = 0; i < kVerticesPerSection; ++i) v[i].colour = (v[i].colour & 0xFFFFFF) | alpha << 24;
  }

  // 4. Draw both ribbons as the eye sees them, blended over the scene.
  if (!device) return 0;
  const TrailVertex* drawn = sections.data();
  int drawnCount = sectionCount;
  if (gTrails && gCamera) {
    const size_t room = gTrails->seenVertices.size() / kVerticesPerSection;
    drawnCount = SectionsAsSeen(gCamera->eye, gTrails->seenVertices.data(),
                                static_cast<int>(room));
    drawn = gTrails->seenVertices.data();
  }
  device->SetTextureStageState(0, plat::D3DTSS_ALPHAOP, plat::D3DTOP_MODULATE);
  device->SetTransform(plat::D3DTRANSFORMSTATE_WORLD, MakeIdentity());
  device->SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  device->SetTexture(0, gTrails && gTrails->smokeTexture ? *gTrails->smokeTexture : nullptr);
  device->SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA);
  device->SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_INVSRCALPHA);
  device->SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 0);
  const size_t indexCount = static_cast<size_t>(std::max(drawnCount - 1, 0)) * 24;
  if (drawnCount > 1 && indexCount <= gTrailIndices.size())
    device->DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, kTrailVertexFormat, drawn,
                                 static_cast<uint32_t>(drawnCount * kVerticesPerSection),
                                 gTrailIndices.data(), static_cast<uint32_t>(indexCount));
  device->SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA);
  device->SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_INVSRCALPHA);
  device->SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 1);
  return 0;
}

int TrailEmitter::SectionsAsSeen(const Vector3& eye, TrailVertex* out, int room) const {
  int n = 0;
  for (int k = 0; k < sectionCount && n < room; ++k) {
    const TrailVertex* a = Section(k);
    const Vector3 ca = CentreOf(a);
    PutSection(a, EyeFade(a, eye), out + static_cast<size_t>(n++) * kVerticesPerSection);
    if (k + 1 == sectionCount) break;
    // The part of the piece to the next section that lies in the fade zone:
    // |ca + t d - eye| < kEyeFadeFar for t in (t0, t1).
    const TrailVertex* b = Section(k + 1);
    const Vector3 d = Minus(CentreOf(b), ca), w = Minus(ca, eye);
    const float dd = d.x * d.x + d.y * d.y + d.z * d.z;
    if (!(dd > kEyeFadeStep * kEyeFadeStep)) continue;  // short enough as it is
    const float wd = w.x * d.x + w.y * d.y + w.z * d.z;
    const float ww = w.x * w.x + w.y * w.y + w.z * w.z;
    const float disc = wd * wd - dd * (ww - kEyeFadeFar * kEyeFadeFar);
    if (!(disc > 0.0f)) continue;  // the piece stays outside the zone
    const float root = std::sqrt(disc);
    const float t0 = std::max((-wd - root) / dd, 0.0f), t1 = std::min((-wd + root) / dd, 1.0f);
    if (!(t0 < t1)) continue;
    // Steps through (t0, t1), both ends included unless they are sections,
    // keeping room for the sections still to come.
    const float length = std::sqrt(dd);
    const int steps = static_cast<int>(std::ceil((t1 - t0) * length / kEyeFadeStep));
    for (int i = 0; i <= steps; ++i) {
      const float t = t0 + (t1 - t0) * static_cast<float>(i) / static_cast<float>(steps);
      if (t <= 0.0f || t >= 1.0f) continue;
      if (n + 1 + (sectionCount - k - 1) > room) break;
      TrailVertex between[kVerticesPerSection];
      LerpSection(a, b, t, between);
      PutSection(between, EyeFade(between, eye),
                 out + static_cast<size_t>(n++) * kVerticesPerSection);
    }
  }
  return n;
}

void TrailEffects::Init(int32_t trailLength) {
  const int32_t length = TrailLength(trailLength);
  emitters_.clear();
  activeCount = 0;
  freeCount = 0;
  for (int i = 0; i < poolSize; ++i) {
    emitters_.push_back(std::make_unique<TrailEmitter>(length));
    freeList[freeCount++] = emitters_.back().get();
  }

  // A trail may be drawn with extra sections where it passes the eye.
  const int drawnSections = 5 * length + kEyeFadeExtraSections;
  BuildTrailIndices(drawnSections);
  seenVertices.assign(static_cast<size_t>(drawnSections) * TrailEmitter::kVerticesPerSection, {});

  // The flame: a cone from a tip behind the nozzle to a unit circle at it.
  fanVertices[0] = {-10.0f, 0, 0, kFlameWhite, 0.95f, 0.5f};
  for (int j = 0; j < 16; ++j) {
    const float a = j * std::numbers::pi_v<float> / 8.0f;
    fanVertices[j + 1] = {0, std::sin(a), std::cos(a), kFlameWhite, 0.45f, (j & 1) ? 0.5f : 0.52f};
  }
  fanTriangles = 16;
  for (int j = 0; j < 16; ++j) {
    fanIndices[3 * j] = 0;
    fanIndices[3 * j + 1] = static_cast<uint16_t>(j + 1);
    fanIndices[3 * j + 2] = static_cast<uint16_t>(j == 15 ? 1 : j + 2);
  }
  fireTexture = AcquireTexture("R_fire02.bmp", 0, 0);
  smokeTexture = AcquireTexture("trailfog.bmp", 0, kTextureAlpha);
}

TrailEmitter* TrailEffects::AcquireEmitter() {
  if (freeCount < 1 || freeCount > poolSize) return nullptr;
  TrailEmitter* e = freeList[--freeCount];
  e->index = activeCount;
  active[activeCount++] = e;
  return e;
}

void TrailEffects::Draw(plat::Device3D* device, uint32_t now) {
  if (device)
    device->SetTextureStageState(0, plat::D3DTSS_COLOROP, plat::D3DTOP_SELECTARG2);
  for (int i = 0; i < activeCount; ++i) active[i]->Draw(device, now);
  if (device) device->SetTextureStageState(0, plat::D3DTSS_COLOROP, plat::D3DTOP_MODULATE);
}

void TrailEffects::DrawFlame(plat::Device3D* device, float length) {
  if (!device) return;
  fanVertices[0].x = -length;
  device->SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  device->SetTexture(0, fireTexture ? *fireTexture : nullptr);
  device->SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCCOLOR);
  device->SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_ONE);
  device->SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 0);
  device->DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, kTrailVertexFormat, fanVertices,
                               kFanVertices, fanIndices, kFanIndices);
  device->SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA);
  device->SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_INVSRCALPHA);
  device->SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 1);
}
