/*
 * Draws a model as a run of texture groups and manages the registry slots those groups' textures
 * come from. BindTextureSlots turns each group's texture name into a slot number, which Draw then
 * resolves to a texture, so binding has to come before a textured draw. The destructor gives the
 * slots back. OrderTransparentLast settles the draw order beforehand, because the draws simply
 * walk the groups from first to last.
 */
#include "roomview/static_mesh.h"

#include <utility>

#include "frame/device_objects.h"
#include "frame/texture_registry.h"
#include "roomview/panel_states.h"

StaticMesh::~StaticMesh() {
  for (const StaticMeshGroup& g : groups)
    if (g.textureSlot > 0) ReleaseTextureSlot(g.textureSlot);
}

plat::HResult StaticMesh::Draw(plat::Device3D* device, uint32_t materialHandle) {
  for (StaticMeshGroup& g : groups) {
    if (g.vertices.empty() || g.indices.empty()) continue;
    device->SetMaterial(materialHandle, g.material);
    device->SetTexture(0, GetTextureBySlot(g.textureSlot));
    device->DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, plat::D3DFVF_VERTEX, g.vertices.data(),
                                 static_cast<uint32_t>(g.vertices.size()), g.indices.data(),
                                 static_cast<uint32_t>(g.indices.size()));
  }
  return plat::kOk;
}

plat::HResult StaticMesh::DrawFor(plat::Device3D* device, RoomObject*) {
  return Draw(device, gSharedMaterialHandle);
}

plat::HResult StaticMesh::DrawUntextured(plat::Device3D* device, uint32_t materialHandle) {
  // One glow over the whole model (the palette's blue), not its own colours.
  device->SetMaterial(materialHandle, PaletteMaterial(kHighlightPaletteMaterial));
  device->SetTexture(0, nullptr);
  for (StaticMeshGroup& g : groups) {
    if (g.vertices.empty() || g.indices.empty()) continue;
    device->DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, plat::D3DFVF_VERTEX, g.vertices.data(),
                                 static_cast<uint32_t>(g.vertices.size()), g.indices.data(),
                                 static_cast<uint32_t>(g.indices.size()));
  }
  return plat::kOk;
}

Vector3* StaticMesh::GetBoundsMax(Vector3* out) {
  *out = boundsMax;
  return out;
}

void StaticMesh::BindTextureSlots() {
  for (StaticMeshGroup& g : groups) g.textureSlot = FindTextureSlot(g.textureName);
}

void StaticMesh::OrderTransparentLast() {
  size_t end = groups.size();
  size_t i = 0;
  while (i < end) {
    // An unregistered texture name gives null here, and then the diffuse alpha alone decides.
    const TextureEntry* e = FindTextureEntry(groups[i].textureName);
    const bool transparent =
        (e && (e->flags & kTextureAlpha)) || groups[i].material.diffuse.a < 0.95f;
    if (transparent) {
      // Groups from end onward are known to be transparent, so the loop stops when i meets end and
      // each group is tested once.
      std::swap(groups[i], groups[end - 1]);
      --end;  // the group swapped in is looked at next
    } else {
      ++i;
    }
  }
}
