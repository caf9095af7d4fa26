#pragma once
// The room viewer's drawable model: texture groups, each an indexed
// triangle list of D3DVERTEX with its own material and texture.
#include <cstdint>
#include <vector>

#include "frame/matrix.h"
#include "platform/gfx/device.h"

class RoomObject;

constexpr int kStaticMeshNameSize = 64;

struct StaticMeshGroup {
  char textureName[kStaticMeshNameSize] = {};  // NUL-terminated
  int32_t textureSlot = 0;  // the registry slot of textureName, 0 for none
  plat::D3DMATERIAL material;
  std::vector<plat::D3DVERTEX> vertices;
  std::vector<uint16_t> indices;  // triangle list
};

class StaticMesh {
 public:
  StaticMesh() = default;
  StaticMesh(const StaticMesh&) = delete;
  StaticMesh& operator=(const StaticMesh&) = delete;
  // Releases every group's texture slot (a slot already released is left alone).
  virtual ~StaticMesh();

  // Each group in order: its material into the material handle, its texture
  // on stage 0, its triangles. The caller has made the handle the light
  // state's material. 0.
  virtual plat::HResult Draw(plat::Device3D* device, uint32_t materialHandle);
  virtual Vector3* GetBoundsMax(Vector3* out);
  // Draws the mesh for a room object of a special kind (model slots 1 to 4):
  // a special object may draw itself from the object's fields. A plain mesh
  // draws as Draw does with the shared material.
  virtual plat::HResult DrawFor(plat::Device3D* device, RoomObject* object);
  // Every group's triangles, untextured, in the house palette's highlight
  // material (the shell round a highlighted object).
  plat::HResult DrawUntextured(plat::Device3D* device, uint32_t materialHandle);

  int groupCount() const { return static_cast<int>(groups.size()); }
  // Looks up each group's texture slot by name.
  void BindTextureSlots();
  // Transparent groups (alpha from the image, or diffuse alpha below 0.95)
  // go last, the others keep their order.
  void OrderTransparentLast();

  Vector3 boundsMin{}, centre{}, boundsMax{};
  int32_t vertexTotal = 0, indexTotal = 0;
  float radius = 0;
  std::vector<StaticMeshGroup> groups;
};
