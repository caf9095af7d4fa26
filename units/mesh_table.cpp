// The mesh table and the mesh block reader. A block comes from a file that
// may be damaged: every count, size and index is checked against the bytes
// before anything is kept, and a bad block is refused whole.
#include "units/mesh_table.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame/resource_pack.h"
#include "frame/texture_registry.h"
#include "platform/sys/byte_reader.h"
#include "platform/sys/random.h"

// Reads mesh blocks into models, keeps the models in a table of fixed capacity addressed by index,
// and draws them group by group. LoadBlock runs the whole path: ReadBlock checks and copies a
// block into separate meshes, each through LoadGroups, and Append then registers their textures
// and files them. Because ReadBlock touches neither the table nor the texture registry, a refused
// block adds nothing to either. Index 0 doubles as the answer for an unknown name, so the
// placeholder sphere has to be filed first.
MeshTable* gMeshTable = nullptr;

namespace {

// Counts far beyond what any model needs are damage, not data; they also
// keep the sizes below from overflowing.
constexpr int32_t kMaxGroups = 256;
constexpr int32_t kMaxGroupVertices = 65536;  // what 16-bit indices reach
constexpr int32_t kMaxGroupIndices = 3 * 1000000;

// Text from a fixed-size field, up to the first zero byte or the whole field when a name fills it
// and has no terminator.
std::string Bounded(const uint8_t* at, size_t field) {
  return std::string(reinterpret_cast<const char*>(at),
                     strnlen(reinterpret_cast<const char*>(at), field));
}

// Keeps the message if the caller wants one. The int readers use it as "return Fail(...), -1",
// where the comma drops the false and returns -1.
bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

Vector3 ReadVector(plat::ByteReader& r) {
  Vector3 v{};
  r.ReadF32(v.x);
  r.ReadF32(v.y);
  r.ReadF32(v.z);
  return v;
}

bool FiniteColours(const plat::D3DMATERIAL& m) {
  for (const plat::D3DCOLORVALUE& c : {m.diffuse, m.ambient, m.specular, m.emissive})
    if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b) || !std::isfinite(c.a))
      return false;
  return true;
}

bool FinitePosition(const plat::D3DVERTEX& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// groupCount must already be set from the mesh header. The bytes hold all index counts, then all
// vertex counts, then the groups one after another. After -1 the mesh may be half filled, so the
// caller has to discard it.
int ModelMesh::LoadGroups(const uint8_t* data, size_t size, size_t* consumed, std::string* error) {
  *consumed = 0;
  if (groupCount < 0 || groupCount > kMaxGroups)
    return Fail(error, "mesh \"" + std::string(name) + "\" has " + std::to_string(groupCount) +
                           " texture groups"),
           -1;
  const size_t g = static_cast<size_t>(groupCount);
  plat::ByteReader r(data, size);
  indexCount.assign(g, 0);
  vertexCount.assign(g, 0);
  for (auto& n : indexCount) r.ReadI32(n);
  for (auto& n : vertexCount) r.ReadI32(n);
  if (r.Failed())
    return Fail(error, "mesh \"" + std::string(name) + "\" ends inside its group counts"), -1;
  textureSlot.assign(g, 0);
  textureName.assign(g, {});
  material.assign(g, {});
  vertices.assign(g, {});
  colouredVertices.clear();
  indices.assign(g, {});
  for (size_t i = 0; i < g; ++i) {
    const std::string where = "mesh \"" + std::string(name) + "\" group " + std::to_string(i);
    if (vertexCount[i] < 0 || vertexCount[i] > kMaxGroupVertices || indexCount[i] < 0 ||
        indexCount[i] > kMaxGroupIndices || indexCount[i] % 3 != 0)
      return Fail(error, where + ": " + std::to_string(vertexCount[i]) + " vertices and " +
                             std::to_string(indexCount[i]) + " indices"),
             -1;
    // The group's exact size, tested before the vectors below are resized so that a damaged count
    // cannot cause a large allocation. With 24 vertices and 36 indices it is 112 + 768 + 72 = 952
    // bytes. The sum matches the reads only while D3DMATERIAL is 80 bytes and D3DVERTEX is 32.
    const size_t need = kMeshGroupFixedSize + 32u * static_cast<size_t>(vertexCount[i]) +
                        2u * static_cast<size_t>(indexCount[i]);
    if (r.Remaining() < need) return Fail(error, where + " ends outside the block"), -1;
    const uint8_t* at = r.Data() + r.Position();
    textureName[i] = Bounded(at, kMeshTextureNameSize);
    r.Skip(kMeshTextureNameSize);
    r.ReadBytes(&material[i], sizeof(plat::D3DMATERIAL));
    vertices[i].resize(static_cast<size_t>(vertexCount[i]));
    r.ReadBytes(vertices[i].data(), vertices[i].size() * sizeof(plat::D3DVERTEX));
    indices[i].resize(static_cast<size_t>(indexCount[i]));
    r.ReadBytes(indices[i].data(), indices[i].size() * sizeof(uint16_t));
    // A colour or a corner that is no number would reach the lighting and
    // the rasteriser as it is.
    if (!FiniteColours(material[i]))
      return Fail(error, where + ": a material colour is not a number"), -1;
    for (size_t v = 0; v < vertices[i].size(); ++v)
      if (!FinitePosition(vertices[i][v]))
        return Fail(error, where + ": vertex " + std::to_string(v) + " is not at a number"), -1;
    // DrawGroups hands the indices to the device without a further test, so each must name a
    // vertex of its own group here: with 24 vertices, 23 passes and 24 is refused.
    for (uint16_t index : indices[i])
      if (index >= vertices[i].size())
        return Fail(error, where + ": index " + std::to_string(index) + " past its " +
                               std::to_string(vertexCount[i]) + " vertices"),
               -1;
  }
  *consumed = r.Position();
  return 0;
}

void ModelMesh::RegisterTextures() {
  for (size_t i = 0; i < textureName.size(); ++i) {
    // Registered first, so that the lookup on the next line has an entry to find.
    RegisterTextureName(textureName[i].c_str(), 0, 0);
    textureSlot[i] = FindTextureSlot(textureName[i].c_str());
  }
}

void ModelMesh::SetGroupMaterials(const char*, const plat::D3DMATERIAL* source) {
  for (plat::D3DMATERIAL& m : material) {
    if (source) {
      m = *source;
      continue;
    }
    // A fraction from 0 to 1. Nine are drawn per group, in the order diffuse, specular, ambient;
    // changing the number or order shifts what later users of the shared sequence get. Alpha,
    // emissive and power stay as they were.
    auto next = [] { return static_cast<float>(plat::Rand()) / plat::kRandMax; };
    m.diffuse.r = next(), m.diffuse.g = next(), m.diffuse.b = next();
    m.specular.r = next(), m.specular.g = next(), m.specular.b = next();
    m.ambient.r = next(), m.ambient.g = next(), m.ambient.b = next();
  }
}

namespace {

template <typename Vertex>
int DrawGroups(const ModelMesh& mesh, plat::Device3D* device, uint32_t materialHandle,
               uint32_t format, const std::vector<std::vector<Vertex>>& groups) {
  if (!device) return 1;
  // The shortest list sets the limit. A mesh read from a block has no coloured vertices, so
  // DrawColoured draws nothing for it.
  const size_t n = std::min({groups.size(), mesh.indices.size(), mesh.material.size()});
  for (size_t i = 0; i < n; ++i) {
    device->SetMaterial(materialHandle, mesh.material[i]);
    device->SetTexture(0, i < mesh.textureSlot.size() ? GetTextureBySlot(mesh.textureSlot[i])
                                                      : nullptr);
    // The material and texture are set even for an empty group. A propeller keeps its shape in
    // colouredVertices and has an empty plain group, so Draw issues no primitive for it.
    if (groups[i].empty() || mesh.indices[i].empty()) continue;
    device->DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, format, groups[i].data(),
                                 static_cast<uint32_t>(groups[i].size()), mesh.indices[i].data(),
                                 static_cast<uint32_t>(mesh.indices[i].size()), 0);
  }
  return 0;
}

}  // namespace

int ModelMesh::Draw(plat::Device3D* device, uint32_t materialHandle) const {
  return DrawGroups(*this, device, materialHandle, plat::D3DFVF_VERTEX, vertices);
}

int ModelMesh::DrawColoured(plat::Device3D* device, uint32_t materialHandle) const {
  return DrawGroups(*this, device, materialHandle, kColouredVertexFormat, colouredVertices);
}

MeshTable::MeshTable() : meshes(kCapacity), names(kCapacity) {
  File(BuildSphereMesh(), "null.x");
  File(BuildSpinnerPropellerMesh(), "pull.x");
  File(BuildShaftPropellerMesh(), "Propeller2.x");
}

void MeshTable::File(std::unique_ptr<ModelMesh> mesh, const char* tableName) {
  // When the table is full the mesh is destroyed with the parameter. Entries fill without gaps, so
  // count is also the next free index.
  if (count >= kCapacity) return;
  names[static_cast<size_t>(count)] = tableName;
  meshes[static_cast<size_t>(count)] = std::move(mesh);
  ++count;
}

int MeshTable::FindIndex(const char* name) const {
  if (!name) return 0;
  // Compares the table names, not the meshes' own: the sphere calls itself "122.x" but is filed as
  // "null.x". Of two equal names the later one can be reached only by its index.
  for (int i = 0; i < count; ++i)
    if (strcasecmp(names[static_cast<size_t>(i)].c_str(), name) == 0) return i;
  return 0;
}

int MeshTable::ReadBlock(const uint8_t* image, size_t size,
                         std::vector<std::unique_ptr<ModelMesh>>& out, std::string* error) const {
  // After a failure, out can still hold the meshes read before the damaged one; the caller must
  // not file them.
  out.clear();
  plat::ByteReader r(image, image ? size : 0);
  uint32_t blockSize = 0, meshCount = 0;
  r.Seek(32);
  r.ReadU32(blockSize);
  r.Seek(44);
  r.ReadU32(meshCount);
  // The two reads reach only byte 48 of the 56-byte header, so an image of 50 bytes passes them
  // and is caught by the size test.
  if (r.Failed() || size < kMeshBlockHeaderSize)
    return Fail(error, "mesh block shorter than its header"), -1;
  if (blockSize < kMeshBlockHeaderSize || blockSize > size)
    return Fail(error, "mesh block says it is " + std::to_string(blockSize) + " bytes, " +
                           std::to_string(size) + " are there"),
           -1;
  // Compared unsigned, so a huge damaged count cannot turn negative and pass. With only the three
  // built-in meshes held, 997 is the most a block may bring.
  if (meshCount > static_cast<uint32_t>(kCapacity - count))
    return Fail(error, "mesh block of " + std::to_string(meshCount) + " meshes would pass the " +
                           std::to_string(kCapacity) + "-mesh limit"),
           -1;
  // Only the block's own bytes are read from here on.
  plat::ByteReader block(image, blockSize);
  block.Seek(kMeshBlockHeaderSize);
  for (uint32_t m = 0; m < meshCount; ++m) {
    if (block.Remaining() < kMeshHeaderSize)
      return Fail(error, "mesh " + std::to_string(m) + " of the block ends inside its header"),
             -1;
    auto mesh = std::make_unique<ModelMesh>();
    const uint8_t* head = block.Data() + block.Position();
    // The name array has one byte more than is copied and starts zeroed, so a name using all 16
    // bytes still ends.
    std::memcpy(mesh->name, head + 8, kMeshNameSize);
    plat::ByteReader h(head, kMeshHeaderSize);
    h.Seek(24);
    h.ReadI32(mesh->groupCount);
    mesh->boundsMin = ReadVector(h);
    mesh->centre = ReadVector(h);
    mesh->boundsMax = ReadVector(h);
    h.ReadI32(mesh->vertexTotal);
    h.ReadI32(mesh->indexTotal);
    h.ReadF32(mesh->radius);
    // Units take their size from these; a value that is no number would
    // reach their positions.
    for (const float v : {mesh->boundsMin.x, mesh->boundsMin.y, mesh->boundsMin.z, mesh->centre.x,
                          mesh->centre.y, mesh->centre.z, mesh->boundsMax.x, mesh->boundsMax.y,
                          mesh->boundsMax.z, mesh->radius})
      if (!std::isfinite(v))
        return Fail(error, "mesh \"" + std::string(mesh->name) +
                               "\" has a box or radius that is not a number"),
               -1;
    block.Skip(kMeshHeaderSize);
    size_t used = 0;
    if (mesh->LoadGroups(block.Data() + block.Position(), block.Remaining(), &used, error) != 0)
      return -1;
    block.Skip(used);
    out.push_back(std::move(mesh));
  }
  // Where the last mesh ended, which can be less than blockSize. A block of no meshes gives 56.
  return static_cast<int>(block.Position());
}

void MeshTable::Append(std::vector<std::unique_ptr<ModelMesh>>& read) {
  for (auto& mesh : read) {
    if (count >= kCapacity) break;
    mesh->RegisterTextures();
    // Copied before the call because argument order is unspecified: mesh->name beside
    // std::move(mesh) could be read through an emptied pointer.
    const std::string tableName = mesh->name;
    File(std::move(mesh), tableName.c_str());
  }
  read.clear();
}

int MeshTable::LoadBlock(const char* name, const uint8_t* image, size_t size, int clear,
                         std::string* error) {
  // Clearing comes before the read so that ReadBlock's capacity test counts the freed room. The
  // built-in shapes go too, the block's first mesh then gets index 0, and a failed read leaves the
  // table empty.
  if (clear) {
    for (auto& m : meshes) m.reset();
    for (auto& n : names) n.clear();
    count = 0;
  }
  // Declared outside the branch because image points into it until ReadBlock has copied everything
  // out.
  std::vector<uint8_t> fetched;
  if (!image) {
    if (!name || !gResourcePack || gResourcePack->LoadNamed(fetched, name) == kSourceNone ||
        fetched.empty())
      return Fail(error, std::string("no mesh block named ") + (name ? name : "(none)")), -1;
    image = fetched.data();
    size = fetched.size();
  }
  std::vector<std::unique_ptr<ModelMesh>> read;
  const int length = ReadBlock(image, size, read, error);
  if (length < 0) return -1;
  Append(read);
  return length;
}

void MeshTable::RandomiseMesh(const char* name) {
  const int index = FindIndex(name);
  // An unknown name also gives 0, so this keeps a miss from recolouring the placeholder.
  if (index == 0) return;
  if (ModelMesh* mesh = Mesh(index)) mesh->SetGroupMaterials(name, nullptr);
}
