#pragma once
// House models read from ".x" files: a tree of frames and meshes, each mesh
// split into per-material subsets of indexed triangle lists, near-identical
// vertices merged, the whole model measured and centred on the origin.
#include <cstdint>
#include <string>
#include <vector>

#include "frame/matrix.h"
#include "platform/gfx/device.h"

namespace plat {
struct XFileObject;
}

constexpr int kModelNameSize = 80;
constexpr int kMaxMeshMaterials = 128;
constexpr int kMaxMeshVertices = 65535;

// How a model's meshes are split: vertices closer than weldDistance on every
// axis and in texture coordinates, whose normals differ by less than
// normalTolerance, become one; with smooth set, vertices within
// smoothDistance share their averaged normal.
struct ModelLoadSettings {
  int smooth = 0;
  float normalTolerance = 0.3f;
  float weldDistance = 0.0001f;
  float smoothDistance = 0.01f;
};

class ModelNode {
 public:
  ModelNode() = default;
  ModelNode(const ModelNode&) = delete;
  ModelNode& operator=(const ModelNode&) = delete;
  // Deletes the child and then the sibling chain: deleting the root deletes the tree.
  virtual ~ModelNode();

  // Each walker handles this node and its children; the chain helpers below
  // carry a call along the siblings.
  virtual void Render(plat::Device3D* device, uint32_t materialHandle) = 0;
  virtual void SumPositions(const Matrix4& m, Vector3* sum, int* count);
  virtual void MaxDistance(const Matrix4& m, const Vector3& point, float* maximum);
  virtual void BoundingBox(const Matrix4& m, Vector3* minimum, Vector3* maximum, int* vertexTotal,
                           int* indexTotal);
  virtual void Translate(const Vector3& offset);
  virtual bool FindFrame(const char* name, Matrix4* out);
  virtual bool FindMesh(const char* name, const plat::D3DVERTEX** vertices, int* vertexCount,
                        const uint16_t** indices, int* indexCount);

  void AddChild(ModelNode* node);
  void AppendSibling(ModelNode* node);
  void SetName(const std::string& text);

  ModelNode* next = nullptr;
  ModelNode* child = nullptr;
  char name[kModelNameSize] = {};
};

// The sibling walks, as loops: a file may hold very many siblings.
void RenderChain(ModelNode* first, plat::Device3D* device, uint32_t materialHandle);
void BoundingBoxChain(ModelNode* first, const Matrix4& m, Vector3* minimum, Vector3* maximum,
                      int* vertexTotal, int* indexTotal);

class ModelFrame : public ModelNode {
 public:
  ModelFrame();
  void Render(plat::Device3D* device, uint32_t materialHandle) override;
  void SumPositions(const Matrix4& m, Vector3* sum, int* count) override;
  void MaxDistance(const Matrix4& m, const Vector3& point, float* maximum) override;
  void BoundingBox(const Matrix4& m, Vector3* minimum, Vector3* maximum, int* vertexTotal,
                   int* indexTotal) override;
  void Translate(const Vector3& offset) override;
  bool FindFrame(const char* name, Matrix4* out) override;

  Matrix4 matrix;
};

// One subset: the triangles of one material.
struct XMeshSubset {
  char textureName[kModelNameSize] = {};
  plat::D3DMATERIAL material;
  std::vector<plat::D3DVERTEX> vertices;
  std::vector<uint16_t> indices;
};

class XFileMesh : public ModelNode {
 public:
  // Positions and faces as the file gives them (corner counts, then the
  // corners); faces are fanned into triangles around their first corner.
  // The caller has checked every corner index and corner count.
  XFileMesh(const std::string& meshName, const std::vector<Vector3>& positions,
            const std::vector<std::vector<uint32_t>>& faces);

  void Render(plat::Device3D* device, uint32_t materialHandle) override;
  void SumPositions(const Matrix4& m, Vector3* sum, int* count) override;
  void MaxDistance(const Matrix4& m, const Vector3& point, float* maximum) override;
  void BoundingBox(const Matrix4& m, Vector3* minimum, Vector3* maximum, int* vertexTotal,
                   int* indexTotal) override;
  void Translate(const Vector3& offset) override;
  bool FindMesh(const char* name, const plat::D3DVERTEX** vertices, int* vertexCount,
                const uint16_t** indices, int* indexCount) override;

  // The normal vectors and one record of three normal indices per face.
  void SetNormals(std::vector<Vector3> normals, std::vector<std::vector<uint32_t>> faceNormals);
  void SetTextureCoords(const std::vector<float>& pairs);
  void SetMaterialList(std::vector<uint32_t> record);
  XMeshSubset& AddMaterial();
  void ComputeNormals();
  // Empty when the mesh keeps to the loader's limits, else why not.
  std::string CheckLimits() const;
  void Split(const ModelLoadSettings& settings);
  int WhitenTexturedMaterials();

  int subsetCount() const { return static_cast<int>(subsets.size()); }

  std::vector<XMeshSubset> subsets;
  // Material count, face count, then one material index per face.
  std::vector<uint32_t> materialList;
  std::vector<plat::D3DVERTEX> vertexList;
  std::vector<uint16_t> indexList;
  bool hasNormals = false;
  std::vector<Vector3> normalData;
  std::vector<std::vector<uint32_t>> faceNormalData;
  bool allTriangles = true;
  bool textureNameTooLong = false;

 private:
  // The vertex of every triangle corner, one per distinct (position, normal)
  // pair, and the number of pairs.
  std::vector<uint32_t> CornerPairs(size_t* pairCount) const;
  void ReindexByNormals();
  void SplitByMaterial();
  static void Weld(XMeshSubset& s, const ModelLoadSettings& settings);
  static void Smooth(XMeshSubset& s, const ModelLoadSettings& settings);
};

class ModelFile {
 public:
  ModelFile() = default;
  ModelFile(const ModelFile&) = delete;
  ModelFile& operator=(const ModelFile&) = delete;
  virtual ~ModelFile();

  // 0, or E_FAIL when a tree is already loaded or the file cannot be read
  // (one line on stderr says why).
  plat::HResult Load(const char* fileName, int smooth, float normalTolerance, float weldDistance,
                     float smoothDistance);
  void ComputeBounds();
  void Recentre();
  virtual void Render(plat::Device3D* device, uint32_t materialHandle);

  ModelFrame* root = nullptr;
  Vector3 boundsMin{}, centre{}, boundsMax{};
  int vertexTotal = 0, indexTotal = 0;
  float radius = 0;
};

// The new root frame "root" holding the file's top-level frames and meshes,
// or null. A frame or mesh that cannot be taken is left out with a line on
// stderr; loading goes on with the next object.
ModelFrame* LoadXFile(const char* fileName, const ModelLoadSettings& settings);
plat::HResult LoadXFrame(const plat::XFileObject& object, ModelNode* parent,
                         const ModelLoadSettings& settings, const char* fileName);
plat::HResult LoadXMesh(const plat::XFileObject& object, ModelNode* parent,
                        const ModelLoadSettings& settings, const char* fileName);
plat::HResult LoadXMaterialList(const plat::XFileObject& object, XFileMesh* mesh);
plat::HResult LoadXMaterial(const plat::XFileObject& object, XFileMesh* mesh);
