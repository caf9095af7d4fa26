// The model tree: frames, the walkers over it, and the loaded model file
// with its bounds and centring.
#include "roomview/model_file.h"

#include <cmath>
#include <cstring>

#include "frame/texture_registry.h"

// Deleting the child recurses, so the call depth follows the depth of the tree, not the length of
// a sibling chain. Nodes must come from new and hang in one tree only, or they would be freed
// twice.
ModelNode::~ModelNode() {
  delete child;
  // The sibling chain is freed here in a loop rather than by recursion.
  ModelNode* n = next;
  next = nullptr;
  while (n) {
    ModelNode* after = n->next;
    // Unlinks the node before deleting it: its own destructor would otherwise free the rest of the
    // chain, which this loop still holds in after.
    n->next = nullptr;
    delete n;
    n = after;
  }
}

void ModelNode::SetName(const std::string& text) {
  // Keeps at most 79 characters; strncpy writes no terminator when the text fills that space, so
  // the last byte is set by hand. FindFrame compares whole names, so a frame whose name was cut is
  // not found by its full name.
  std::strncpy(name, text.c_str(), kModelNameSize - 1);
  name[kModelNameSize - 1] = '\0';
}

void ModelNode::AppendSibling(ModelNode* node) {
  ModelNode* last = this;
  while (last->next) last = last->next;
  // The node goes to the end, so siblings keep the order in which they were added. MeshOfModel
  // relies on this when it takes the first child of the root as the house model.
  last->next = node;
}

void ModelNode::AddChild(ModelNode* node) {
  if (!child)
    child = node;
  else
    child->AppendSibling(node);
}

// The base walkers only pass the call on to the children.
void ModelNode::SumPositions(const Matrix4& m, Vector3* sum, int* count) {
  for (ModelNode* n = child; n; n = n->next) n->SumPositions(m, sum, count);
}

void ModelNode::MaxDistance(const Matrix4& m, const Vector3& point, float* maximum) {
  for (ModelNode* n = child; n; n = n->next) n->MaxDistance(m, point, maximum);
}

void ModelNode::BoundingBox(const Matrix4& m, Vector3* minimum, Vector3* maximum,
                            int* vertexTotal, int* indexTotal) {
  BoundingBoxChain(child, m, minimum, maximum, vertexTotal, indexTotal);
}

void ModelNode::Translate(const Vector3& offset) {
  for (ModelNode* n = child; n; n = n->next) n->Translate(offset);
}

bool ModelNode::FindFrame(const char* frameName, Matrix4* out) {
  // Searches depth first and stops at the first match, so of two frames with the same name the
  // earlier one wins. out is left alone when nothing matches.
  for (ModelNode* n = child; n; n = n->next)
    if (n->FindFrame(frameName, out)) return true;
  return false;
}

bool ModelNode::FindMesh(const char* meshName, const plat::D3DVERTEX** vertices, int* vertexCount,
                         const uint16_t** indices, int* indexCount) {
  for (ModelNode* n = child; n; n = n->next)
    if (n->FindMesh(meshName, vertices, vertexCount, indices, indexCount)) return true;
  return false;
}

void RenderChain(ModelNode* first, plat::Device3D* device, uint32_t materialHandle) {
  for (ModelNode* n = first; n; n = n->next) n->Render(device, materialHandle);
}

void BoundingBoxChain(ModelNode* first, const Matrix4& m, Vector3* minimum, Vector3* maximum,
                      int* vertexTotal, int* indexTotal) {
  for (ModelNode* n = first; n; n = n->next)
    n->BoundingBox(m, minimum, maximum, vertexTotal, indexTotal);
}

ModelFrame::ModelFrame() : matrix(MakeIdentity()) {}

void ModelFrame::Render(plat::Device3D* device, uint32_t materialHandle) {
  if (!child) return;
  Matrix4 saved;
  device->GetTransform(plat::D3DTRANSFORMSTATE_WORLD, &saved);
  // The children are drawn with this frame's matrix applied first and the world transform found on
  // the device after it. The saved transform is put back below, so the next sibling starts from
  // the parent's transform and not from this one.
  device->SetTransform(plat::D3DTRANSFORMSTATE_WORLD, ConcatMatrices(saved, matrix));
  RenderChain(child, device, materialHandle);
  device->SetTransform(plat::D3DTRANSFORMSTATE_WORLD, saved);
}

// A frame hands its matrix, applied before the accumulated one, to its children.
void ModelFrame::SumPositions(const Matrix4& m, Vector3* sum, int* count) {
  ModelNode::SumPositions(ConcatMatrices(m, matrix), sum, count);
}

void ModelFrame::MaxDistance(const Matrix4& m, const Vector3& point, float* maximum) {
  ModelNode::MaxDistance(ConcatMatrices(m, matrix), point, maximum);
}

void ModelFrame::BoundingBox(const Matrix4& m, Vector3* minimum, Vector3* maximum,
                             int* vertexTotal, int* indexTotal) {
  ModelNode::BoundingBox(ConcatMatrices(m, matrix), minimum, maximum, vertexTotal, indexTotal);
}

// Moving the frame moves everything below it.
void ModelFrame::Translate(const Vector3& offset) {
  // The offset is applied after the frame's own matrix, so it counts in the parent's space: under
  // a frame that scales by 2, a point at x = 3 lands at 6, and an offset of 1 moves it to 7. The
  // children are not translated as well, which would count the offset twice.
  matrix = ConcatMatrices(MakeTranslation(offset.x, offset.y, offset.z), matrix);
}

bool ModelFrame::FindFrame(const char* frameName, Matrix4* out) {
  // Gives the frame's matrix relative to its parent, not one accumulated from the root.
  if (std::strcmp(name, frameName) == 0) {
    *out = matrix;
    return true;
  }
  return ModelNode::FindFrame(frameName, out);
}

ModelFile::~ModelFile() { delete root; }

plat::HResult ModelFile::Load(const char* fileName, int smooth, float normalTolerance,
                              float weldDistance, float smoothDistance) {
  // A second load is refused and leaves the tree already held untouched.
  if (root) return plat::E_FAIL;
  ModelLoadSettings settings{smooth, normalTolerance, weldDistance, smoothDistance};
  root = LoadXFile(fileName, settings);
  if (!root) return plat::E_FAIL;
  ComputeBounds();
  return plat::kOk;
}

void ModelFile::ComputeBounds() {
  // The box starts inside out, so the first vertex can pull both ends to itself. This works for
  // coordinates between -10000 and 10000.
  boundsMin.Set(10000, 10000, 10000);
  boundsMax.Set(-10000, -10000, -10000);
  vertexTotal = indexTotal = 0;
  if (root) root->BoundingBox(MakeIdentity(), &boundsMin, &boundsMax, &vertexTotal, &indexTotal);
  centre.Set((boundsMin.x + boundsMax.x) * 0.5f, (boundsMin.y + boundsMax.y) * 0.5f,
             (boundsMin.z + boundsMax.z) * 0.5f);
  // Must run before the radius is taken. Once the box is centred, boundsMax holds half its
  // extents, so its length reaches from the centre to a corner: half extents of 3, 4 and 12 give a
  // radius of 13.
  Recentre();
  radius = VectorLength(boundsMax);
}

void ModelFile::Recentre() {
  const Vector3 offset{-centre.x, -centre.y, -centre.z};
  // The children are moved rather than the root's matrix, because MeshOfModel copies the vertices
  // of the first child without applying the root. centre keeps its value, so calling this again
  // without new bounds would shift the model once more.
  if (root)
    for (ModelNode* n = root->child; n; n = n->next) n->Translate(offset);
  boundsMin.Set(boundsMin.x - centre.x, boundsMin.y - centre.y, boundsMin.z - centre.z);
  boundsMax.Set(boundsMax.x - centre.x, boundsMax.y - centre.y, boundsMax.z - centre.z);
}

void ModelFile::Render(plat::Device3D* device, uint32_t materialHandle) {
  if (root) root->Render(device, materialHandle);
}
