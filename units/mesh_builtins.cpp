// The three shapes the mesh table builds in code: the sphere that stands in
// for any missing model, and the two translucent propeller discs. They are
// built along y and then turned so that y becomes x, the models' forward axis.
#include <cmath>
#include <cstdio>

#include "units/mesh_table.h"

namespace {

constexpr uint32_t kGrey = 0x505050;

plat::D3DMATERIAL Material(plat::D3DCOLORVALUE diffuse, plat::D3DCOLORVALUE specular,
                           plat::D3DCOLORVALUE emissive) {
  plat::D3DMATERIAL m;
  m.size = 80;
  m.diffuse = diffuse;
  m.ambient = {0.2f, 0.2f, 0.2f, 0.92f};
  m.specular = specular;
  m.emissive = emissive;
  m.power = 40.0f;
  m.rampSize = 16;
  return m;
}

plat::D3DMATERIAL PropellerMaterial() {
  return Material({0.395f, 0.39f, 0.39f, 0.899f}, {0.5f, 0.5f, 0.5f, 0.5f},
                  {0.09f, 0.09f, 0.09f, 1.0f});
}

template <typename Vertex>
void TurnToForward(std::vector<Vertex>& vs) {
  for (Vertex& v : vs) {
    const float x = v.x, nx = v.nx;
    v.x = v.y, v.y = -x;
    v.nx = v.ny, v.ny = -nx;
  }
}

// One group, no texture; the caller fills the vertices and indices.
std::unique_ptr<ModelMesh> OneGroupMesh(const char* ownName, Vector3 lo, Vector3 hi, float radius,
                                        const plat::D3DMATERIAL& material) {
  auto m = std::make_unique<ModelMesh>();
  std::snprintf(m->name, sizeof m->name, "%s", ownName);
  m->groupCount = 1;
  m->boundsMin = lo;
  m->boundsMax = hi;
  m->radius = radius;
  m->textureSlot = {0};
  m->textureName = {""};
  m->material = {material};
  m->vertices.resize(1);
  m->indices.resize(1);
  m->vertexCount = {0};
  m->indexCount = {0};
  return m;
}

void Finish(ModelMesh& m, size_t vertexCount) {
  m.vertexCount[0] = static_cast<int32_t>(vertexCount);
  m.indexCount[0] = static_cast<int32_t>(m.indices[0].size());
  m.vertexTotal = m.vertexCount[0];
  m.indexTotal = m.indexCount[0];
}

// Triangles between two rings of n vertices starting at lower and lower + n:
// for each vertex c of the upper ring (c - n, c, c + 1) and (c - n, c + 1,
// c - n + 1), the last pair closing back to the rings' first vertices.
void Band(std::vector<uint16_t>& out, int lower, int n, bool backFaces) {
  const size_t first = out.size();
  for (int j = 0; j < n; ++j) {
    const int c = lower + n + j;
    const int next = j + 1 < n ? c + 1 : lower + n;
    const int below = c - n, belowNext = j + 1 < n ? c - n + 1 : lower;
    for (int v : {below, c, next, below, next, belowNext}) out.push_back(static_cast<uint16_t>(v));
  }
  if (!backFaces) return;
  const size_t last = out.size();
  for (size_t i = first; i < last; i += 3) {
    out.push_back(out[i]);
    out.push_back(out[i + 2]);
    out.push_back(out[i + 1]);
  }
}

// The fan (tip, j, j + 1) around a ring starting at vertex 1, and its back faces.
void Fan(std::vector<uint16_t>& out, int n) {
  for (int pass = 0; pass < 2; ++pass)
    for (int j = 1; j <= n; ++j) {
      const int next = j < n ? j + 1 : 1;
      out.push_back(0);
      out.push_back(static_cast<uint16_t>(pass ? next : j));
      out.push_back(static_cast<uint16_t>(pass ? j : next));
    }
}

// Rings of a propeller disc: radius, height and normal rise per ring; the
// alpha of the last two rings makes the soft blades.
struct Ring {
  float radius, height, rise;
};

std::unique_ptr<ModelMesh> PropellerDisc(const char* name, float tipHeight, const Ring* rings,
                                         int ringCount, int perRing, float step, float bladeStep,
                                         float bladeAlpha, Vector3 lo, Vector3 hi) {
  auto m = OneGroupMesh(name, lo, hi, 1.5f, PropellerMaterial());
  std::vector<ColouredVertex> vs;
  vs.push_back({0, tipHeight, 0, 0, 1, 0, 0xFF000000u | kGrey, 0, 0});
  for (int k = 0; k < ringCount; ++k) {
    const Ring& ring = rings[k];
    const float w = std::sqrt(1.0f - ring.rise * ring.rise);
    const int m2 = k - (ringCount - 2);  // 0 and 1 for the last two rings
    for (int j = 0; j < perRing; ++j) {
      const float a = -static_cast<float>(j) * step;
      uint32_t colour = 0xFF000000u | kGrey;
      if (m2 >= 0) {
        const float alpha =
            (bladeAlpha - 0.3f * m2) * (std::sin(static_cast<float>(j) * bladeStep) + 1.0f) * 85.0f;
        colour = (static_cast<uint32_t>(static_cast<int>(alpha)) << 24) | kGrey;
      }
      vs.push_back({ring.radius * std::cos(a), ring.height, ring.radius * std::sin(a),
                    w * std::cos(a), ring.rise, w * std::sin(a), colour, a,
                    static_cast<float>(k + 1)});
    }
  }
  auto& idx = m->indices[0];
  Fan(idx, perRing);
  for (int k = 0; k + 1 < ringCount; ++k) Band(idx, 1 + perRing * k, perRing, true);
  m->colouredVertices.push_back(std::move(vs));
  return m;
}

}  // namespace

std::unique_ptr<ModelMesh> BuildSphereMesh() {
  auto m = OneGroupMesh("122.x", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 1.0f,
                        Material({0.995f, 0.99f, 0.79f, 0.899f}, {}, {0.599f, 0.49f, 0.39f, 1.0f}));
  auto& vs = m->vertices[0];
  vs.push_back({0, -0.5f, 0, 0, -1, 0, 0, 0});
  for (int a = 1; a <= 7; ++a) {
    const float lat = static_cast<float>(a) * 0.3926988f - 1.570795f;
    for (int j = 0; j < 16; ++j) {
      const float lon = static_cast<float>(j) * 0.3927f;
      const float nx = std::cos(lat) * std::cos(lon), ny = std::sin(lat),
                  nz = std::cos(lat) * std::sin(lon);
      vs.push_back({0.5f * nx, 0.5f * ny, 0.5f * nz, nx, ny, nz, lon, lat});
    }
  }
  vs.push_back({0, 0.5f, 0, 0, 1, 0, 0, 0});
  auto& idx = m->indices[0];
  for (int j = 1; j <= 16; ++j)
    for (int v : {0, j, j < 16 ? j + 1 : 1}) idx.push_back(static_cast<uint16_t>(v));
  for (int r = 1; r <= 6; ++r) Band(idx, 1 + 16 * (r - 1), 16, false);
  for (int i = 98; i <= 113; ++i)
    for (int v : {i - 1, 113, i < 113 ? i : 97}) idx.push_back(static_cast<uint16_t>(v));
  TurnToForward(vs);
  Finish(*m, vs.size());
  return m;
}

std::unique_ptr<ModelMesh> BuildSpinnerPropellerMesh() {
  static const Ring kRings[] = {{0.05f, 0.27f, 0.8f},   {0.09f, 0.225f, 0.3f},
                                {0.12f, 0.15f, 0.1f},   {0.13f, 0.0f, 0.05f},
                                {1.0f, 0.0f, 0.0f}};
  auto m = PropellerDisc("pull.x", 0.3f, kRings, 5, 16, 0.3926988f, 1.5707963f, 0.5f,
                         {-1, -0.3f, -1}, {1, 0.3f, 1});
  TurnToForward(m->colouredVertices[0]);
  Finish(*m, m->colouredVertices[0].size());
  return m;
}

std::unique_ptr<ModelMesh> BuildShaftPropellerMesh() {
  static const Ring kRings[] = {{0.05f, 0.02f, 0.8f}, {0.09f, 0.0f, 0.05f}, {1.0f, 0.0f, 0.0f}};
  auto m = PropellerDisc("Propeller2.x", 0.05f, kRings, 3, 32, 0.1963494f, 0.7853981f, 0.4f,
                         {-1, -1, -1}, {1, 1, 1});
  auto& vs = m->colouredVertices[0];
  // The shaft: six steps of two vertices, A below and B at the disc, the
  // translucent edge alternating between them.
  for (int s = 0; s < 6; ++s) {
    const float b = static_cast<float>(s) * 1.0466667f;
    const float c = std::cos(b), sn = std::sin(b);
    const uint32_t solid = (102u << 24) | kGrey, clear = kGrey;
    vs.push_back({0.05f * c, -1.0f, 0.05f * sn, c, 0, sn, s % 2 ? solid : clear, b, 1});
    vs.push_back({0.05f * c, 0.0f, 0.05f * sn, c, 0, sn, s % 2 ? clear : solid, b, 0});
  }
  auto& idx = m->indices[0];
  for (int s = 0; s < 6; ++s) {
    const int a = 97 + 2 * s, bb = 98 + 2 * s;
    const int a1 = 97 + 2 * ((s + 1) % 6), b1 = 98 + 2 * ((s + 1) % 6);
    for (int v : {a, bb, b1, a, b1, a1}) idx.push_back(static_cast<uint16_t>(v));
  }
  TurnToForward(vs);
  Finish(*m, vs.size());
  return m;
}
