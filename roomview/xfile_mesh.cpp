// A mesh of a model file: fan triangulation, normals, the split into
// per-material subsets with vertex welding and smoothing.
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "frame/texture_registry.h"
#include "roomview/model_file.h"

namespace {

// Turns the positions and faces of one mesh into drawable subsets, one per material. The
// constructor and setters fill the mesh's own vertex and index lists and keep the normal and
// material records aside; CheckLimits must then pass before Split applies those records and fills
// the subsets that Render draws. Welding and smoothing work inside a single subset and happen only
// with several materials. BoundingBox empties the mesh's own lists, so SumPositions, MaxDistance
// and FindMesh have to be used before it to see any geometry.
Vector3 Sub(const plat::D3DVERTEX& a, const plat::D3DVERTEX& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The order of the operands sets the direction: x (1,0,0) cross y (0,1,0) gives +z (0,0,1), and
// swapping them gives -z.
Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero vector stays zero: a degenerate triangle adds nothing, and a vertex
// no triangle lights keeps a zero normal rather than a NaN one.
Vector3 Unit(const Vector3& v) {
  const float length = VectorLength(v);
  // Written as a negated test so that a NaN length also ends in the zero vector.
  if (!(length > 0)) return {0, 0, 0};
  return {v.x / length, v.y / length, v.z / length};
}

// Sums normals into a vertex; NormaliseNormal must follow once all triangles are added, and the
// result is their averaged direction.
void AddNormal(plat::D3DVERTEX& v, const Vector3& n) {
  v.nx += n.x;
  v.ny += n.y;
  v.nz += n.z;
}

void NormaliseNormal(plat::D3DVERTEX& v) {
  const Vector3 n = Unit({v.nx, v.ny, v.nz});
  v.nx = n.x;
  v.ny = n.y;
  v.nz = n.z;
}

// For unit normals this runs from 0 for equal directions through about 1.41 at a right angle to 2
// for opposite ones, which is the scale normalTolerance is measured on.
float NormalDistance(const plat::D3DVERTEX& a, const plat::D3DVERTEX& b) {
  return VectorLength({a.nx - b.nx, a.ny - b.ny, a.nz - b.nz});
}

}  // namespace

// Expects corner indices already checked against the vertex count, since they are narrowed to 16
// bits here.
XFileMesh::XFileMesh(const std::string& meshName, const std::vector<Vector3>& positions,
                     const std::vector<std::vector<uint32_t>>& faces) {
  SetName(meshName);
  vertexList.resize(positions.size());
  for (size_t i = 0; i < positions.size(); ++i) {
    vertexList[i] = plat::D3DVERTEX{};
    vertexList[i].x = positions[i].x;
    vertexList[i].y = positions[i].y;
    vertexList[i].z = positions[i].z;
  }
  for (const auto& face : faces) {
    // Remembered because the normal and material records count file faces while indexList counts
    // triangles; the two agree only if every face has three corners.
    if (face.size() != 3) allTriangles = false;
    // Fans each face around its first corner, n corners giving n - 2 triangles: a quad 0 1 2 3
    // becomes 0 1 2 and 0 2 3.
    for (size_t k = 2; k < face.size(); ++k) {
      indexList.push_back(static_cast<uint16_t>(face[0]));
      indexList.push_back(static_cast<uint16_t>(face[k - 1]));
      indexList.push_back(static_cast<uint16_t>(face[k]));
    }
  }
}

// Only stores the records; Split applies them through ReindexByNormals. Setting hasNormals also
// keeps the loader from computing normals of its own.
void XFileMesh::SetNormals(std::vector<Vector3> normals,
                           std::vector<std::vector<uint32_t>> faceNormals) {
  normalData = std::move(normals);
  faceNormalData = std::move(faceNormals);
  hasNormals = true;
}

void XFileMesh::SetTextureCoords(const std::vector<float>& pairs) {
  // Values come as u, v in turn, so vertex 3 takes pairs[6] and pairs[7]. The loop ends with the
  // shorter of the two lists.
  for (size_t i = 0; i < vertexList.size() && 2 * i + 1 < pairs.size(); ++i) {
    vertexList[i].tu = pairs[2 * i];
    vertexList[i].tv = pairs[2 * i + 1];
  }
}

void XFileMesh::SetMaterialList(std::vector<uint32_t> record) { materialList = std::move(record); }

// Fill the returned row before adding another material, because growing the list may move the
// rows.
XMeshSubset& XFileMesh::AddMaterial() {
  XMeshSubset& s = subsets.emplace_back();
  s.material = plat::D3DMATERIAL{};
  s.material.diffuse = {1, 1, 1, 1};
  s.material.ambient = {1, 1, 1, 1};
  s.material.rampSize = 16;
  return s;
}

// Gives each vertex the average direction of the triangles that use it. Corners share a normal
// only where they share an index.
void XFileMesh::ComputeNormals() {
  for (auto& v : vertexList) v.nx = v.ny = v.nz = 0;
  for (size_t t = 0; t + 2 < indexList.size(); t += 3) {
    plat::D3DVERTEX& a = vertexList[indexList[t]];
    plat::D3DVERTEX& b = vertexList[indexList[t + 1]];
    plat::D3DVERTEX& c = vertexList[indexList[t + 2]];
    // Taking c - b for the second edge gives the same direction as the c - a in Smooth, because
    // the two differ by b - a, which adds nothing to the product. Unit length makes a small
    // triangle count as much as a large one.
    const Vector3 n = Unit(Cross(Sub(b, a), Sub(c, b)));
    AddNormal(a, n);
    AddNormal(b, n);
    AddNormal(c, n);
  }
  for (auto& v : vertexList) NormaliseNormal(v);
}

// Returns the reason for refusal, or an empty string when Split may run. The order matters: the
// normal records are proved complete before CornerPairs reads them.
std::string XFileMesh::CheckLimits() const {
  const size_t triangles = indexList.size() / 3;
  if (subsets.size() > kMaxMeshMaterials)
    return "more than " + std::to_string(kMaxMeshMaterials) + " materials";
  if (textureNameTooLong)
    return "a texture file name longer than " + std::to_string(kModelNameSize - 1) + " characters";
  // Both records are looked up by triangle number. A quad followed by a triangle makes 3 triangles
  // but only 2 records, so the lookup would slip by one after the quad.
  if ((hasNormals || subsets.size() > 1) && !allTriangles)
    return "faces of more than 3 corners together with normals or several materials";
  if (hasNormals) {
    if (faceNormalData.size() < triangles) return "fewer face normals than faces";
    for (size_t k = 0; k < triangles; ++k) {
      if (faceNormalData[k].size() != 3) return "a face normal record without 3 corners";
      for (uint32_t n : faceNormalData[k])
        if (n >= normalData.size()) return "a face normal index past the normals";
    }
    size_t pairs = 0;
    // Run here only for the count: each pair becomes a vertex in ReindexByNormals and must still
    // be reachable by a 16-bit index.
    CornerPairs(&pairs);
    if (pairs > kMaxMeshVertices)
      return "more than " + std::to_string(kMaxMeshVertices) + " (position, normal) pairs";
  }
  if (subsets.size() > 1) {
    // Two leading words come before the first face's entry, so 12 triangles need 14 words. With
    // one material or none the list is not read, and so not checked.
    if (materialList.size() < 2 + triangles) return "fewer face materials than faces";
    for (size_t k = 0; k < triangles; ++k)
      if (materialList[2 + k] >= subsets.size()) return "a face material index past the materials";
  }
  return {};
}

// Each corner names a position and a normal; a corner becomes one vertex per
// (position, normal) pair, in the order the triangles first use the pairs.
// A position the file gives different normals at (a hard edge) thereby
// becomes several vertices, and a normal shared by corners at different
// positions (one normal per side of a box) keeps those corners apart.
std::vector<uint32_t> XFileMesh::CornerPairs(size_t* pairCount) const {
  const size_t triangles = indexList.size() / 3;
  std::unordered_map<uint64_t, uint32_t> seen;
  std::vector<uint32_t> vertexOfCorner(3 * triangles);
  for (size_t k = 0; k < triangles; ++k)
    for (int corner = 0; corner < 3; ++corner) {
      // The position index fills the upper 32 bits and the normal index the lower, so different
      // pairs cannot share a key.
      const uint64_t key = (static_cast<uint64_t>(indexList[3 * k + corner]) << 32) |
                           faceNormalData[k][corner];
      // The size is taken before the insertion, so a new pair gets the next free number. For a
      // pair already seen emplace changes nothing and returns the old entry.
      const auto it = seen.emplace(key, static_cast<uint32_t>(seen.size())).first;
      vertexOfCorner[3 * k + corner] = it->second;
    }
  *pairCount = seen.size();
  return vertexOfCorner;
}

void XFileMesh::ReindexByNormals() {
  size_t pairs = 0;
  const std::vector<uint32_t> vertexOfCorner = CornerPairs(&pairs);
  // A cube with 8 positions and one normal per side has 24 pairs, three at each position, and so
  // grows to 24 vertices.
  std::vector<plat::D3DVERTEX> fresh(pairs, plat::D3DVERTEX{});
  for (size_t c = 0; c < vertexOfCorner.size(); ++c) {
    plat::D3DVERTEX& v = fresh[vertexOfCorner[c]];
    // Copies position and texture coordinates from the old vertex before the file's normal
    // replaces the one in it. Corners with the same pair just write the same values again.
    v = vertexList[indexList[c]];
    const Vector3& n = normalData[faceNormalData[c / 3][c % 3]];
    v.nx = n.x;
    v.ny = n.y;
    v.nz = n.z;
  }
  for (size_t c = 0; c < vertexOfCorner.size(); ++c)
    indexList[c] = static_cast<uint16_t>(vertexOfCorner[c]);
  vertexList = std::move(fresh);
}

void XFileMesh::SplitByMaterial() {
  const size_t triangles = indexList.size() / 3;
  // Relies on triangle order: triangle k of indexList must still be face k of the material list.
  // ReindexByNormals changes index values but not their order.
  for (size_t k = 0; k < triangles; ++k) {
    auto& out = subsets[materialList[2 + k]].indices;
    out.insert(out.end(), indexList.begin() + 3 * k, indexList.begin() + 3 * k + 3);
  }
  // Each subset gathers its own vertices in the order its indices first use them.
  std::vector<int32_t> gathered(vertexList.size());
  // The table maps a mesh vertex to its place in the current subset and is reset for each one, so
  // a vertex used by two materials is copied into both. Indices 7 9 7 gather vertices 7 and 9 and
  // become 0 1 0.
  for (XMeshSubset& s : subsets) {
    std::fill(gathered.begin(), gathered.end(), -1);
    s.vertices.clear();
    for (uint16_t& index : s.indices) {
      if (gathered[index] < 0) {
        gathered[index] = static_cast<int32_t>(s.vertices.size());
        s.vertices.push_back(vertexList[index]);
      }
      index = static_cast<uint16_t>(gathered[index]);
    }
  }
}

// Merges near-equal vertices into the first of them, which keeps its own values unaveraged. Each
// candidate is compared with that first vertex, not with the ones already merged: with a distance
// of 1, x values 0, 0.6 and 1.2 leave 0 and 1.2. The comparisons are strict, so a distance of 0
// merges nothing, not even exact duplicates.
void XFileMesh::Weld(XMeshSubset& s, const ModelLoadSettings& settings) {
  const size_t count = s.vertices.size();
  std::vector<int32_t> remap(count, -1);  // -1: not yet placed
  std::vector<plat::D3DVERTEX> kept;
  const float d = settings.weldDistance;
  for (size_t i = 0; i < count; ++i) {
    if (remap[i] >= 0) continue;  // removed by an earlier vertex
    const int32_t out = static_cast<int32_t>(kept.size());
    remap[i] = out;
    const plat::D3DVERTEX& a = s.vertices[i];
    for (size_t j = i + 1; j < count; ++j) {
      if (remap[j] >= 0) continue;
      const plat::D3DVERTEX& b = s.vertices[j];
      if (NormalDistance(a, b) < settings.normalTolerance && std::fabs(a.x - b.x) < d &&
          std::fabs(a.y - b.y) < d && std::fabs(a.z - b.z) < d && std::fabs(a.tu - b.tu) < d &&
          std::fabs(a.tv - b.tv) < d)
        remap[j] = out;
    }
    kept.push_back(a);
  }
  // Two corners of a small triangle can end on the same vertex. The triangle stays in the list
  // with no area, and Unit lets it add nothing to the normals in Smooth.
  for (uint16_t& index : s.indices) index = static_cast<uint16_t>(remap[index]);
  s.vertices = std::move(kept);
}

// Discards the normals the vertices came with and rebuilds them from this subset's triangles, then
// evens them out among vertices that lie close together with similar normals. Triangles of other
// materials have no say, even along a shared edge.
void XFileMesh::Smooth(XMeshSubset& s, const ModelLoadSettings& settings) {
  auto& v = s.vertices;
  for (auto& x : v) x.nx = x.ny = x.nz = 0;
  for (size_t t = 0; t + 2 < s.indices.size(); t += 3) {
    plat::D3DVERTEX& a = v[s.indices[t]];
    plat::D3DVERTEX& b = v[s.indices[t + 1]];
    plat::D3DVERTEX& c = v[s.indices[t + 2]];
    const Vector3 n = Unit(Cross(Sub(b, a), Sub(c, a)));
    AddNormal(a, n);
    AddNormal(b, n);
    AddNormal(c, n);
  }
  for (auto& x : v) NormaliseNormal(x);
  const float d = settings.smoothDistance;
  std::vector<bool> taken(v.size(), false);
  std::vector<size_t> group;
  for (size_t i = 0; i < v.size(); ++i) {
    // A vertex joins one group at most. Those not yet taken still hold their own triangle normals,
    // so the grouping is not affected by groups already averaged.
    if (taken[i]) continue;
    group.clear();
    for (size_t j = i + 1; j < v.size(); ++j) {
      if (taken[j]) continue;
      if (std::fabs(v[i].x - v[j].x) < d && std::fabs(v[i].y - v[j].y) < d &&
          std::fabs(v[i].z - v[j].z) < d && NormalDistance(v[i], v[j]) < settings.normalTolerance) {
        taken[j] = true;
        group.push_back(j);
      }
    }
    if (group.empty()) continue;
    Vector3 sum{v[i].nx, v[i].ny, v[i].nz};
    for (size_t j : group) sum = {sum.x + v[j].nx, sum.y + v[j].ny, sum.z + v[j].nz};
    // The group shares one direction but its vertices stay separate, keeping their own texture
    // coordinates. Normals (1, 0, 0) and (0.8, 0.6, 0) sum to (1.8, 0.6, 0) and both become about
    // (0.95, 0.32, 0).
    const Vector3 n = Unit(sum);
    for (size_t j : group) v[j].nx = n.x, v[j].ny = n.y, v[j].nz = n.z;
    v[i].nx = n.x, v[i].ny = n.y, v[i].nz = n.z;
  }
}

void XFileMesh::Split(const ModelLoadSettings& settings) {
  // Comes first because both paths below copy vertices into the subsets, normals included.
  if (hasNormals) ReindexByNormals();
  if (subsets.size() <= 1) {
    // One material keeps the mesh whole and unwelded; none draws nothing.
    if (subsets.size() == 1) {
      // Copies rather than moves, since the measuring methods and FindMesh still read the mesh's
      // own lists.
      subsets[0].vertices = vertexList;
      subsets[0].indices = indexList;
    }
    return;
  }
  SplitByMaterial();
  // Welding goes before smoothing: once duplicates are one vertex, the triangles around it add to
  // the same normal.
  for (XMeshSubset& s : subsets) Weld(s, settings);
  if (settings.smooth)
    for (XMeshSubset& s : subsets) Smooth(s, settings);
}

// Drops the file's diffuse and ambient colours, alpha included, wherever a texture is named;
// specular, emissive and power stay. Returns how many materials were changed.
int XFileMesh::WhitenTexturedMaterials() {
  int changed = 0;
  for (XMeshSubset& s : subsets) {
    if (!s.textureName[0]) continue;
    s.material.diffuse = {1, 1, 1, 1};
    s.material.ambient = {1, 1, 1, 1};
    ++changed;
  }
  return changed;
}

void XFileMesh::Render(plat::Device3D* device, uint32_t materialHandle) {
  for (XMeshSubset& s : subsets) {
    // A material that no triangle uses has an empty subset, which is skipped.
    if (s.vertices.empty() || s.indices.empty()) continue;
    // All subsets go through the one handle, so its contents must be set again before each draw.
    device->SetMaterial(materialHandle, s.material);
    device->SetTexture(0, GetTextureByName(s.textureName));
    device->DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, plat::D3DFVF_VERTEX, s.vertices.data(),
                                 static_cast<uint32_t>(s.vertices.size()), s.indices.data(),
                                 static_cast<uint32_t>(s.indices.size()));
  }
}

// Adds to the caller's totals instead of setting them, so several meshes can share one sum and
// count; the caller starts both and does any division.
void XFileMesh::SumPositions(const Matrix4& m, Vector3* sum, int* count) {
  for (const auto& v : vertexList) {
    const Vector3 p = TransformPoint({v.x, v.y, v.z}, m);
    sum->Set(sum->x + p.x, sum->y + p.y, sum->z + p.z);
  }
  *count += static_cast<int>(vertexList.size());
}

// Only ever raises the maximum, so the caller supplies the starting value and can carry it from
// mesh to mesh.
void XFileMesh::MaxDistance(const Matrix4& m, const Vector3& point, float* maximum) {
  for (const auto& v : vertexList) {
    const Vector3 p = TransformPoint({v.x, v.y, v.z}, m);
    *maximum = std::max(*maximum, VectorLength({p.x - point.x, p.y - point.y, p.z - point.z}));
  }
}

// Measures and then drops the mesh's own lists: from here on the subsets hold the geometry.
void XFileMesh::BoundingBox(const Matrix4& m, Vector3* minimum, Vector3* maximum, int* vertexTotal,
                            int* indexTotal) {
  for (const auto& v : vertexList) {
    // Point times matrix without the division by w.
    const float x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0];
    const float y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1];
    const float z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2];
    // The box is only widened, which lets one pair of corners collect several meshes; the caller
    // must start them so that the first point replaces them.
    minimum->Set(std::min(minimum->x, x), std::min(minimum->y, y), std::min(minimum->z, z));
    maximum->Set(std::max(maximum->x, x), std::max(maximum->y, y), std::max(maximum->z, z));
  }
  *vertexTotal += static_cast<int>(vertexList.size());
  *indexTotal += static_cast<int>(indexList.size());
  // The totals above are taken first, as the sizes are lost here. Clearing alone would keep the
  // memory; shrink_to_fit asks for its return.
  vertexList.clear();
  vertexList.shrink_to_fit();
  indexList.clear();
  indexList.shrink_to_fit();
}

// Moves only the subsets that are drawn; the mesh's own lists, if still held, keep their old
// positions.
void XFileMesh::Translate(const Vector3& offset) {
  for (XMeshSubset& s : subsets)
    for (auto& v : s.vertices) {
      v.x += offset.x;
      v.y += offset.y;
      v.z += offset.z;
    }
}

// On a match the caller receives pointers into the mesh's own lists, which stay usable only until
// BoundingBox or another change to those lists. Without a match the outputs are left untouched.
bool XFileMesh::FindMesh(const char* meshName, const plat::D3DVERTEX** vertices, int* vertexCount,
                         const uint16_t** indices, int* indexCount) {
  if (std::strcmp(name, meshName) != 0) return false;
  *vertices = vertexList.data();
  *vertexCount = static_cast<int>(vertexList.size());
  *indices = indexList.data();
  *indexCount = static_cast<int>(indexList.size());
  return true;
}
