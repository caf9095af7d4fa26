// Low-poly models: jet fighters (lofted fuselage, swept wings, tail fins,
// canopy, nozzles), the air-to-air missile and a few ground vehicles. Model
// space: x forward, y up, z to the side. Faces are flat shaded; each
// triangle is wound so that its normal points away from a point inside.
#include <algorithm>
#include <cmath>

#include "dataset/aircraft.h"
#include "dataset/aircraft_shapes.h"

namespace dataset {
namespace {

struct V3 {
  float x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Normalised(V3 a) {
  const float l = std::sqrt(Dot(a, a));
  return l > 1e-9f ? a * (1.0f / l) : V3{0, 1, 0};
}

constexpr float kPi = 3.14159265f;

// Texture coordinates by planar projection over the model's length.
struct Builder {
  ModelGroup* group;
  float uvScale;

  void Tri(V3 a, V3 b, V3 c, V3 inside) {
    V3 n = Cross(b - a, c - a);
    if (Dot(n, n) < 1e-12f) return;
    const V3 centroid = (a + b + c) * (1.0f / 3.0f);
    if (Dot(n, centroid - inside) < 0) {
      std::swap(b, c);
      n = n * -1.0f;
    }
    n = Normalised(n);
    for (V3 p : {a, b, c}) {
      group->indices.push_back(static_cast<uint16_t>(group->vertices.size()));
      group->vertices.push_back(
          {p.x, p.y, p.z, n.x, n.y, n.z, 0.5f + p.x * uvScale, 0.5f + (p.z + 0.6f * p.y) * uvScale});
    }
  }
  void Quad(V3 a, V3 b, V3 c, V3 d, V3 inside) {
    Tri(a, b, c, inside);
    Tri(a, c, d, inside);
  }
  // A closed convex solid between two outlines of the same point count.
  void Prism(const std::vector<V3>& top, const std::vector<V3>& bottom) {
    V3 inside{0, 0, 0};
    for (const V3& p : top) inside = inside + p;
    for (const V3& p : bottom) inside = inside + p;
    inside = inside * (1.0f / static_cast<float>(top.size() + bottom.size()));
    const size_t n = top.size();
    for (size_t i = 1; i + 1 < n; ++i) {
      Tri(top[0], top[i], top[i + 1], inside);
      Tri(bottom[0], bottom[i], bottom[i + 1], inside);
    }
    for (size_t i = 0; i < n; ++i) {
      const size_t j = (i + 1) % n;
      Quad(top[i], top[j], bottom[j], bottom[i], inside);
    }
  }
};

// A cross-section of a lofted body: station x, centre height, half width and
// half height; arc limits the ring to the upper part (a canopy).
struct Section {
  float x, cy, w, h;
};

// Rings of `segments` points joined face to face, closed at both ends.
void Loft(Builder& b, const std::vector<Section>& sections, int segments, float arcFrom,
          float arcTo, bool closeEnds) {
  auto ring = [&](const Section& s) {
    std::vector<V3> pts;
    for (int k = 0; k <= segments; ++k) {
      const float t = arcFrom + (arcTo - arcFrom) * static_cast<float>(k) / segments;
      pts.push_back({s.x, s.cy + s.h * std::cos(t), s.w * std::sin(t)});
    }
    return pts;
  };
  for (size_t i = 0; i + 1 < sections.size(); ++i) {
    const auto a = ring(sections[i]), c = ring(sections[i + 1]);
    const V3 inside{(sections[i].x + sections[i + 1].x) * 0.5f,
                    (sections[i].cy + sections[i + 1].cy) * 0.5f - 0.01f, 0};
    for (int k = 0; k < segments; ++k) b.Quad(a[k], a[k + 1], c[k + 1], c[k], inside);
  }
  if (!closeEnds) return;
  for (const Section* s : {&sections.front(), &sections.back()}) {
    if (s->w <= 0 || s->h <= 0) continue;
    const auto r = ring(*s);
    const V3 centre{s->x, s->cy, 0};
    const V3 inside = centre + V3{s == &sections.front() ? -0.1f : 0.1f, 0, 0};
    for (int k = 0; k < segments; ++k) b.Tri(centre, r[k], r[k + 1], inside);
  }
}

// A flat swept panel (wing, stabiliser) or, with vertical set, a fin; root
// and tip given by their leading and trailing x, the span axis value and
// the height; thickness tapers to the tip. mirror adds the other side.
struct Panel {
  float rootLead, rootTrail, rootSpan, rootHeight;
  float tipLead, tipTrail, tipSpan, tipHeight;
  float thickness;
};

void AddPanel(Builder& b, const Panel& p, bool vertical, float side) {
  // Flat: span along z, height is y. Fin: span runs up (y), height is the
  // side offset (z) of a canted fin. off is half the thickness.
  auto at = [&](float x, float span, float height, float off) -> V3 {
    if (vertical) return {x, span, side * height + off};
    return {x, height + off, side * span};
  };
  const float tr = p.thickness * 0.5f, tt = p.thickness * 0.2f;
  std::vector<V3> faces[2];
  for (int f = 0; f < 2; ++f) {
    const float sgn = f == 0 ? 1.0f : -1.0f;
    faces[f] = {at(p.rootLead, p.rootSpan, p.rootHeight, sgn * tr),
                at(p.tipLead, p.tipSpan, p.tipHeight, sgn * tt),
                at(p.tipTrail, p.tipSpan, p.tipHeight, sgn * tt),
                at(p.rootTrail, p.rootSpan, p.rootHeight, sgn * tr)};
  }
  b.Prism(faces[0], faces[1]);
}

ModelMaterial Material(float r, float g, float bl, float specular, float power) {
  ModelMaterial m{};
  const float d[4] = {r, g, bl, 1.0f};
  for (int i = 0; i < 4; ++i) {
    m.diffuse[i] = d[i];
    m.ambient[i] = i < 3 ? d[i] * 0.6f : 1.0f;
    m.specular[i] = i < 3 ? specular : 1.0f;
    m.emissive[i] = i < 3 ? 0.0f : 1.0f;
  }
  m.power = power;
  return m;
}

}  // namespace

void ModelMeshData::ComputeBounds() {
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (const ModelGroup& g : groups)
    for (const ModelVertex& v : g.vertices) {
      const float p[3] = {v.x, v.y, v.z};
      for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], p[i]), hi[i] = std::max(hi[i], p[i]);
    }
  float r2 = 0;
  for (int i = 0; i < 3; ++i) {
    boundsMin[i] = lo[i], boundsMax[i] = hi[i];
    centre[i] = 0.5f * (lo[i] + hi[i]);
  }
  for (const ModelGroup& g : groups)
    for (const ModelVertex& v : g.vertices) {
      const float d[3] = {v.x - centre[0], v.y - centre[1], v.z - centre[2]};
      r2 = std::max(r2, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
  radius = std::sqrt(r2);
}

ModelMeshData BuildJetMesh(const std::string& name, const JetShape& s, int detail,
                           const std::string& prefix) {
  ModelMeshData mesh;
  mesh.name = name;
  mesh.groups.resize(detail < 3 ? 3 : 1);
  ModelGroup& body = mesh.groups[0];
  body.texture = prefix + "camo.bmp";
  body.material = Material(0.85f, 0.85f, 0.85f, 0.25f, 12.0f);
  const float uv = 1.0f / s.length;
  Builder b{&body, uv};
  const int segments = detail == 0 ? 10 : detail == 1 ? 8 : detail == 2 ? 6 : 4;

  const float L = s.length, half = L * 0.5f;
  // Fuselage stations from the nose tip to the tail.
  std::vector<Section> fuselage = {
      {half, -0.05f, 0.0f, 0.0f},
      {half - 0.10f * L, 0.0f, 0.30f * s.bodyWidth, 0.32f * s.bodyHeight},
      {half - 0.22f * L, 0.05f, 0.62f * s.bodyWidth, 0.62f * s.bodyHeight},
      {half - 0.38f * L, 0.05f, 0.92f * s.bodyWidth, 0.86f * s.bodyHeight},
      {half - 0.55f * L, 0.0f, 1.00f * s.bodyWidth, 0.95f * s.bodyHeight},
      {half - 0.80f * L, 0.0f, 0.90f * s.bodyWidth, 0.85f * s.bodyHeight},
      {-half + 0.06f * L, 0.0f, 0.60f * s.bodyWidth, 0.62f * s.bodyHeight},
  };
  if (detail >= 2) fuselage.erase(fuselage.begin() + 2);
  Loft(b, fuselage, segments, 0.0f, 2.0f * kPi, true);

  // Wings: root along the body, swept leading edge, cropped tip.
  const float wingY = -0.1f * s.bodyHeight;
  Panel wing{s.wingRootLead, s.wingRootTrail, s.bodyWidth * 0.8f, wingY, 0, 0, s.wingSpan * 0.5f,
             wingY - 0.05f, s.wingThickness};
  wing.tipLead = s.wingRootLead - s.wingSweep * (s.wingSpan * 0.5f - wing.rootSpan);
  wing.tipTrail = wing.tipLead - s.wingTipChord;
  AddPanel(b, wing, false, 1.0f);
  AddPanel(b, wing, false, -1.0f);

  // Horizontal stabilisers.
  const float tailX = -half + 0.10f * L;
  const Panel stab{tailX + 0.12f * L, tailX - 0.04f * L, s.bodyWidth * 0.7f, 0.0f,
                   tailX - 0.02f * L, tailX - 0.08f * L, s.stabSpan * 0.5f, -0.05f,
                   s.wingThickness * 0.8f};
  AddPanel(b, stab, false, 1.0f);
  AddPanel(b, stab, false, -1.0f);

  // Tail fins: one on the spine, or two canted outward.
  const float finBase = 0.6f * s.bodyHeight;
  for (int f = 0; f < s.finCount; ++f) {
    const float side = s.finCount == 1 ? 1.0f : (f == 0 ? 1.0f : -1.0f);
    const float z0 = s.finCount == 1 ? 0.0f : s.finSpacing;
    const Panel fin{tailX + 0.20f * L, tailX - 0.03f * L, finBase, z0,
                    tailX + 0.02f * L, tailX - 0.07f * L, finBase + s.finHeight,
                    z0 + s.finCant * s.finHeight, s.wingThickness};
    AddPanel(b, fin, true, side);
  }

  if (detail < 3) {
    // Canopy: a glass bubble over the front of the body.
    ModelGroup& glass = mesh.groups[1];
    glass.texture = prefix + "glass.bmp";
    glass.material = Material(0.55f, 0.65f, 0.8f, 0.9f, 40.0f);
    Builder g{&glass, uv};
    const float cx = half - s.canopyFrom * L, top = 0.55f * s.bodyHeight;
    const float cl = s.canopyLength * L, cw = 0.42f * s.bodyWidth, ch = 0.45f * s.bodyHeight;
    const std::vector<Section> bubble = {{cx, top, 0.05f * cw, 0.05f * ch},
                                         {cx - 0.2f * cl, top, 0.8f * cw, 0.85f * ch},
                                         {cx - 0.5f * cl, top, cw, ch},
                                         {cx - 0.8f * cl, top, 0.85f * cw, 0.8f * ch},
                                         {cx - cl, top - 0.1f * ch, 0.3f * cw, 0.2f * ch}};
    Loft(g, bubble, detail == 0 ? 8 : 6, -0.5f * kPi, 0.5f * kPi, false);

    // Engine nozzles at the tail.
    ModelGroup& metal = mesh.groups[2];
    metal.texture = prefix + "metal.bmp";
    metal.material = Material(0.6f, 0.58f, 0.55f, 0.6f, 30.0f);
    Builder n{&metal, uv};
    for (int e = 0; e < s.engineCount; ++e) {
      const float z = s.engineCount == 1 ? 0.0f : (e == 0 ? 0.45f : -0.45f) * s.bodyWidth;
      const float r = s.engineCount == 1 ? 0.5f * s.bodyWidth : 0.38f * s.bodyWidth;
      const float x0 = -half + 0.07f * L;
      std::vector<Section> nozzle = {{x0, 0.0f, r, r}, {x0 - 0.06f * L, 0.0f, 0.85f * r, 0.85f * r}};
      for (Section& sec : nozzle) sec.cy = 0.0f;
      Builder shifted = n;
      const size_t firstVertex = metal.vertices.size();
      Loft(shifted, nozzle, segments, 0.0f, 2.0f * kPi, true);
      for (size_t i = firstVertex; i < metal.vertices.size(); ++i) metal.vertices[i].z += z;
    }
  }
  mesh.ComputeBounds();
  return mesh;
}

std::vector<ModelMeshData> WeaponAndVehicleMeshes(const std::string& texture) {
  std::vector<ModelMeshData> out;
  auto start = [&](const std::string& name, float r, float g, float bl) {
    out.push_back({});
    out.back().name = name;
    out.back().groups.resize(1);
    out.back().groups[0].texture = texture;
    out.back().groups[0].material = Material(r, g, bl, 0.2f, 10.0f);
    return Builder{&out.back().groups[0], 0.25f};
  };

  {
    // Air-to-air missile: slim body, pointed nose, cruciform fins.
    Builder b = start("m_AIM9.x", 0.9f, 0.9f, 0.88f);
    Loft(b, {{1.5f, 0, 0, 0}, {1.2f, 0, 0.07f, 0.07f}, {-1.4f, 0, 0.07f, 0.07f}}, 6, 0, 2 * kPi,
         true);
    for (float side : {1.0f, -1.0f}) {
      AddPanel(b, {-1.0f, -1.4f, 0.05f, 0, -1.25f, -1.4f, 0.3f, 0, 0.02f}, false, side);
      AddPanel(b, {-1.0f, -1.4f, 0.05f, 0, -1.25f, -1.4f, 0.3f, 0, 0.02f}, true, side);
    }
  }
  // Tracked vehicles: hull, turret and gun; artillery has a longer barrel.
  struct Vehicle {
    const char* name;
    float length, width, hullHeight, turret, barrel;
    float r, g, b;
  };
  static const Vehicle kVehicles[] = {
      {"M1A1.x", 8.0f, 3.6f, 1.3f, 1.0f, 5.0f, 0.55f, 0.52f, 0.40f},
      {"59.x", 6.2f, 3.2f, 1.2f, 1.0f, 4.0f, 0.40f, 0.46f, 0.32f},
      {"M2.x", 6.5f, 3.2f, 1.8f, 0.7f, 2.0f, 0.55f, 0.52f, 0.40f},
      {"M3.x", 6.5f, 3.2f, 1.8f, 0.7f, 2.0f, 0.52f, 0.50f, 0.38f},
      {"63.x", 5.5f, 3.0f, 1.6f, 0.5f, 1.5f, 0.40f, 0.46f, 0.32f},
      {"81_.x", 6.0f, 3.0f, 1.7f, 0.5f, 1.6f, 0.42f, 0.47f, 0.33f},
      {"122.x", 7.0f, 3.2f, 1.3f, 1.1f, 6.0f, 0.42f, 0.45f, 0.33f},
      {"152.x", 7.5f, 3.3f, 1.4f, 1.2f, 7.0f, 0.42f, 0.45f, 0.33f},
      {"155.x", 7.5f, 3.3f, 1.4f, 1.2f, 7.0f, 0.55f, 0.52f, 0.40f},
      // The rocket launcher: a tall launcher box for a turret, a stub of a tube.
      {"130RCKET.x", 7.0f, 3.0f, 1.4f, 1.6f, 0.8f, 0.40f, 0.46f, 0.32f},
  };
  for (const Vehicle& v : kVehicles) {
    Builder b = start(v.name, v.r, v.g, v.b);
    const float hl = v.length * 0.5f, hw = v.width * 0.5f, h = v.hullHeight;
    // Hull with a sloped glacis.
    b.Prism({{hl, 0.3f * h, hw}, {hl - 0.2f * hl, h, hw}, {-hl, h, hw}, {-hl, 0.2f, hw}},
            {{hl, 0.3f * h, -hw}, {hl - 0.2f * hl, h, -hw}, {-hl, h, -hw}, {-hl, 0.2f, -hw}});
    // Tracks below the hull sides.
    for (float side : {1.0f, -1.0f}) {
      const float z0 = side * (hw + 0.05f), z1 = side * (hw - 0.6f);
      b.Prism({{hl + 0.2f, 0.5f, z0}, {-hl - 0.1f, 0.5f, z0}, {-hl + 0.3f, 0.0f, z0}, {hl - 0.3f, 0.0f, z0}},
              {{hl + 0.2f, 0.5f, z1}, {-hl - 0.1f, 0.5f, z1}, {-hl + 0.3f, 0.0f, z1}, {hl - 0.3f, 0.0f, z1}});
    }
    // Turret and barrel.
    const float tw = 0.38f * v.width, tl = 0.3f * v.length, ty = h + v.turret;
    b.Prism({{tl * 0.6f, ty, tw * 0.7f}, {-tl, ty, tw}, {-tl, ty, -tw}, {tl * 0.6f, ty, -tw * 0.7f}},
            {{tl, h, tw}, {-tl, h, tw}, {-tl, h, -tw}, {tl, h, -tw}});
    Loft(b, {{tl * 0.6f + v.barrel, h + 0.55f * v.turret, 0.12f, 0.12f},
             {tl * 0.5f, h + 0.55f * v.turret, 0.16f, 0.16f}},
         6, 0, 2 * kPi, true);
  }
  {
    // The marker cone drawn over units.
    Builder b = start("Cone.x", 0.9f, 0.3f, 0.2f);
    std::vector<V3> ring;
    for (int k = 0; k < 8; ++k) {
      const float a = 2 * kPi * k / 8;
      ring.push_back({0.5f * std::cos(a), 0.0f, 0.5f * std::sin(a)});
    }
    for (int k = 0; k < 8; ++k) {
      b.Tri({0, 1, 0}, ring[k], ring[(k + 1) % 8], {0, 0.3f, 0});
      b.Tri({0, 0, 0}, ring[k], ring[(k + 1) % 8], {0, 0.3f, 0});
    }
  }
  for (ModelMeshData& m : out) m.ComputeBounds();
  return out;
}

}  // namespace dataset
