#pragma once
// The mesh library: every model a unit, a part of a unit or a missile is
// drawn with, addressed by its index. Three shapes are built in code (the
// placeholder sphere and two propeller discs); the rest come from the mesh
// blocks inside the aircraft type files. Window thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/matrix.h"
#include "platform/gfx/device.h"

// The propellers' vertex: position, normal, diffuse ARGB, one coordinate pair.
struct ColouredVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t colour;
  float tu, tv;
};
static_assert(sizeof(ColouredVertex) == 36);
constexpr uint32_t kColouredVertexFormat =
    plat::D3DFVF_XYZ | plat::D3DFVF_NORMAL | plat::D3DFVF_DIFFUSE | plat::D3DFVF_TEX1;

// Sizes of the mesh block format.
constexpr size_t kMeshBlockHeaderSize = 56;
constexpr size_t kMeshHeaderSize = 104;
constexpr size_t kMeshGroupFixedSize = 32 + 80;  // texture name and material
constexpr int kMeshNameSize = 16;
constexpr int kMeshTextureNameSize = 32;

class ModelMesh {
 public:
  virtual ~ModelMesh() = default;

  // The group part of a mesh (counts, then each group's texture name,
  // material, vertices and indices) for the groupCount already set. Returns
  // 0 with the bytes consumed, or -1 with a message when the bytes do not
  // hold what the counts say; nothing is registered either way (see
  // RegisterTextures).
  int LoadGroups(const uint8_t* data, size_t size, size_t* consumed, std::string* error);
  // Registers each group's texture name and keeps the slot it gets.
  void RegisterTextures();
  // With a source every group takes it whole; without one the colours are
  // drawn from the shared random sequence.
  void SetGroupMaterials(const char* name, const plat::D3DMATERIAL* source);

  // Each group with its material written into the material and its texture
  // bound; 1 for a device-less call.
  int Draw(plat::Device3D* device, uint32_t material) const;
  int DrawColoured(plat::Device3D* device, uint32_t material) const;

  uint32_t recordSize = 104;
  char name[kMeshNameSize + 1] = {};  // one more byte than stored: always terminated
  int32_t groupCount = 0;
  Vector3 boundsMin{};
  Vector3 centre{};
  Vector3 boundsMax{};
  int32_t vertexTotal = 0;
  int32_t indexTotal = 0;
  float radius = 0.0f;
  std::vector<int32_t> textureSlot;
  std::vector<std::string> textureName;
  std::vector<plat::D3DMATERIAL> material;
  std::vector<int32_t> vertexCount;
  std::vector<std::vector<plat::D3DVERTEX>> vertices;
  std::vector<std::vector<ColouredVertex>> colouredVertices;  // the propellers only
  std::vector<int32_t> indexCount;
  std::vector<std::vector<uint16_t>> indices;
};

class MeshTable {
 public:
  static constexpr int kCapacity = 1000;

  // Builds the three built-in meshes at indices 0, 1 and 2.
  MeshTable();
  virtual ~MeshTable() = default;
  MeshTable(const MeshTable&) = delete;
  MeshTable& operator=(const MeshTable&) = delete;

  // Index of the first mesh named so, case ignored; 0 (the sphere) when none.
  int FindIndex(const char* name) const;

  // Reads a mesh block into new meshes without touching the table: the
  // block's length (header included), or -1 with a message when it is
  // damaged or its meshes would not fit beside those already held.
  int ReadBlock(const uint8_t* image, size_t size, std::vector<std::unique_ptr<ModelMesh>>& out,
                std::string* error) const;
  // Files read meshes from index count on, registering their textures.
  void Append(std::vector<std::unique_ptr<ModelMesh>>& meshes);
  // ReadBlock and Append in one: the block's length, or -1 (nothing added).
  // Without an image the named file is fetched through the resource lookup.
  int LoadBlock(const char* name, const uint8_t* image, size_t size, int clear,
                std::string* error = nullptr);
  // New random colours for every group of the named mesh; not for index 0.
  void RandomiseMesh(const char* name);

  ModelMesh* Mesh(int index) const {
    return index >= 0 && index < count ? meshes[static_cast<size_t>(index)].get() : nullptr;
  }

  uint32_t recordSize = 20;
  int32_t count = 0;
  std::vector<std::unique_ptr<ModelMesh>> meshes;  // kCapacity entries
  std::vector<std::string> names;                  // each mesh's table name

 private:
  void File(std::unique_ptr<ModelMesh> mesh, const char* tableName);
};

extern MeshTable* gMeshTable;

// The built-in shapes, as the table's constructor files them.
std::unique_ptr<ModelMesh> BuildSphereMesh();
std::unique_ptr<ModelMesh> BuildSpinnerPropellerMesh();
std::unique_ptr<ModelMesh> BuildShaftPropellerMesh();
