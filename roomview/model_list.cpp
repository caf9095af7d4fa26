// The house models: the built-in model list read from ".x" files, or the
// model cache compiled from it.
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "frame/texture_registry.h"
#include "platform/sys/paths.h"
#include "roomview/model_cache.h"
#include "roomview/model_file.h"
#include "roomview/room_viewer.h"
#include "roomview/static_mesh.h"

namespace {

const char* const kModelList[] = {
    "cketing.x",   "wo1190.x",    "wo1402.x",   "wei377.x",    "wei445.x",
    "chufang.x",   "cjiaju.x",    "wo1190-m.x", "wo1190-mf.x", "wo1402-m.x",
    "wo1402-mf.x", "wei377-m.x",  "wei377-mf.x", "wei445-m.x", "wei445-mf.x",
    "chufang-m.x", "chufang-mf.x", "door.x",    "door.x"};
constexpr int kModelListCount = sizeof(kModelList) / sizeof(kModelList[0]);

// The house model of a loaded file: its first top-level object, which must
// be a mesh; null with a line on stderr when it cannot be taken.
StaticMesh* MeshOfModel(const ModelFile& model, const char* fileName) {
  const auto* mesh = dynamic_cast<const XFileMesh*>(model.root ? model.root->child : nullptr);
  if (!mesh) {
    std::fprintf(stderr, "%s: model left out: its first object is not a mesh\n", fileName);
    return nullptr;
  }
  for (const XMeshSubset& s : mesh->subsets)
    if (std::strlen(s.textureName) >= kStaticMeshNameSize) {
      std::fprintf(stderr, "%s: model left out: texture name '%s' longer than %d characters\n",
                   fileName, s.textureName, kStaticMeshNameSize - 1);
      return nullptr;
    }
  auto out = std::make_unique<StaticMesh>();
  out->boundsMin = model.boundsMin;
  out->centre = model.centre;
  out->boundsMax = model.boundsMax;
  out->vertexTotal = model.vertexTotal;
  out->indexTotal = model.indexTotal;
  out->radius = model.radius;
  out->groups.resize(mesh->subsets.size());
  for (size_t i = 0; i < mesh->subsets.size(); ++i) {
    const XMeshSubset& s = mesh->subsets[i];
    StaticMeshGroup& g = out->groups[i];
    std::memcpy(g.textureName, s.textureName, std::strlen(s.textureName) + 1);
    g.material = s.material;
    g.vertices = s.vertices;
    g.indices = s.indices;
  }
  out->OrderTransparentLast();
  return out.release();
}

}  // namespace

void RoomViewer::DeleteModels() {
  // A slot may share the object of slot 4 (a model that did not load) or of
  // another slot: each object is deleted once, and never one of slots 0 to 4.
  std::set<StaticMesh*> owned;
  for (int slot = kFirstHouseModel; slot < kModelTableSize; ++slot) {
    StaticMesh* mesh = modelTable[slot];
    modelTable[slot] = nullptr;
    bool special = false;
    for (int s = 0; s < kFirstHouseModel; ++s) special = special || modelTable[s] == mesh;
    if (mesh && !special) owned.insert(mesh);
  }
  for (StaticMesh* mesh : owned) delete mesh;
  modelCount = 0;
}

int RoomViewer::LoadModelList(const char* folder) {
  const std::string here = plat::GetCurrentFolder();
  if (!plat::SetCurrentFolder(folder)) {
    // Without the models folder the table stays empty.
    std::fprintf(stderr, "%s: no models folder; the house has no models\n", folder);
    return 0;
  }
  DeleteModels();
  modelCount = kModelListCount;
  for (int k = 0; k < kModelListCount; ++k) {
    ModelFile model;
    StaticMesh* mesh = nullptr;
    if (plat::Succeeded(model.Load(kModelList[k], 0, 0.3f, 0.0001f, 0.01f)))
      mesh = MeshOfModel(model, kModelList[k]);
    modelTable[kFirstHouseModel + k] = mesh ? mesh : modelTable[kFirstHouseModel - 1];
  }
  // The cache goes into the house folder, where the house loader reads it.
  plat::SetCurrentFolder(here);
  WriteModelCache(kModelCacheName, *this);
  for (int k = 0; k < modelCount; ++k)
    if (StaticMesh* mesh = modelTable[kFirstHouseModel + k]) mesh->BindTextureSlots();
  return 0;
}

int RoomViewer::LoadHouseModels(int n) {
  if (n & 0xff00) return LoadModelList("x");
  if (ReadModelCache(kModelCacheName, *this) == kModelCacheDamaged) {
    std::fprintf(stderr, "%s: rebuilding the models from the model list\n", kModelCacheName);
    return LoadModelList("x");
  }
  return 0;
}

int CompileHouseModels(const char* houseFolder) {
  const std::string start = plat::GetCurrentFolder();
  if (!plat::SetCurrentFolder(houseFolder)) return 1;
  // The cache carries the texture names its models register: outside a run
  // the registry is set up here, its log empty.
  if (gUsedTextureSlotCount == 0) ResetTextureSlots();
  gTextureNameLogLength = 0;
  {
    RoomViewer viewer;
    viewer.LoadModelList("x");
  }
  const bool written = plat::FileExists(kModelCacheName);
  plat::SetCurrentFolder(start);
  return written ? 0 : 1;
}
