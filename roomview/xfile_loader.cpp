// The walk over a model file's data objects that builds the model tree.
#include <cstdio>
#include <cstring>

#include "frame/texture_registry.h"
#include "platform/sys/byte_reader.h"
#include "platform/xfile/xfile.h"
#include "roomview/model_file.h"

namespace {

// Builds a tree of frames and meshes from a parsed model file. LoadXFile loads the document, makes
// a root frame and hands the top-level frames and meshes to LoadXFrame and LoadXMesh; LoadXFrame
// calls itself for nested frames. LoadXMesh checks the raw data, fills an XFileMesh, has it verify
// its own limits, and only then attaches it to its parent and splits it by material. A rejected
// frame or mesh is reported on stderr and left out while the rest of the model still loads.
void Report(const char* fileName, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", fileName ? fileName : "model", what.c_str());
}

// Names are kept in 80-byte buffers.
bool NameFits(const plat::XFileObject& o) { return o.name.size() < kModelNameSize; }

bool ReadVectors(plat::ByteReader& r, uint32_t count, std::vector<Vector3>* out) {
  // The count is tested against the bytes left before resizing, 12 bytes for three floats, so a
  // damaged count cannot ask for a huge allocation. With 30 bytes left, at most 2 vectors pass.
  if (count > r.Remaining() / 12) return false;
  out->resize(count);
  for (Vector3& v : *out)
    if (!r.ReadF32(v.x) || !r.ReadF32(v.y) || !r.ReadF32(v.z)) return false;
  return true;
}

bool ReadFaces(plat::ByteReader& r, uint32_t count, std::vector<std::vector<uint32_t>>* out) {
  // Each face takes at least the 4 bytes of its corner count, which bounds the number of faces
  // before the resize. The corner count is bounded in the same way by the bytes left after it; a
  // quad uses 20 bytes in all.
  if (count > r.Remaining() / 4) return false;
  out->resize(count);
  for (auto& face : *out) {
    uint32_t corners;
    if (!r.ReadU32(corners) || corners > r.Remaining() / 4) return false;
    face.resize(corners);
    for (uint32_t& c : face)
      if (!r.ReadU32(c)) return false;
  }
  return true;
}

}  // namespace

// Returns null only when the document itself cannot be loaded. The results of the frame and mesh
// loaders are ignored, so a file whose objects were all rejected still gives a root, with no
// children. The root is a plain new object that passes to the caller.
ModelFrame* LoadXFile(const char* fileName, const ModelLoadSettings& settings) {
  plat::XFileDocument document;
  std::string error;
  if (!plat::LoadXFileDocument(fileName, &document, &error)) {
    Report(fileName, error);
    return nullptr;
  }
  auto* root = new ModelFrame;
  root->SetName("root");
  for (const auto& object : document.objects) {
    if (object->templateName == "Frame")
      LoadXFrame(*object, root, settings, fileName);
    else if (object->templateName == "Mesh")
      LoadXMesh(*object, root, settings, fileName);
  }
  return root;
}

plat::HResult LoadXFrame(const plat::XFileObject& object, ModelNode* parent,
                         const ModelLoadSettings& settings, const char* fileName) {
  // Tested before any child is visited, so a frame with too long a name takes its whole subtree
  // with it.
  if (!NameFits(object)) {
    Report(fileName, "frame left out: name longer than 79 characters");
    return plat::E_FAIL;
  }
  auto* frame = new ModelFrame;
  frame->SetName(object.name);
  for (const plat::XFileChild& c : object.children) {
    if (!c.object) continue;  // references are not followed
    const plat::XFileObject& child = *c.object;
    if (child.templateName == "Frame") {
      LoadXFrame(child, frame, settings, fileName);
    } else if (child.templateName == "Mesh") {
      LoadXMesh(child, frame, settings, fileName);
    } else if (child.templateName == "FrameTransformMatrix" && child.data.size() == 64) {
      // The size test above guarantees 16 floats of 4 bytes, so the reads need no check. They fill
      // the matrix row by row; a matrix of another size is ignored and the frame keeps the one it
      // was made with.
      plat::ByteReader r(child.data.data(), child.data.size());
      for (auto& row : frame->matrix.m)
        for (float& f : row) r.ReadF32(f);
    }
  }
  parent->AddChild(frame);
  return plat::kOk;
}

// Until AddChild near the end the mesh belongs to this function alone, which is why each failure
// after its creation deletes it. Past that point nothing may fail.
plat::HResult LoadXMesh(const plat::XFileObject& object, ModelNode* parent,
                        const ModelLoadSettings& settings, const char* fileName) {
  const std::string label = "mesh '" + object.name + "' left out: ";
  if (!NameFits(object)) {
    Report(fileName, "mesh left out: name longer than 79 characters");
    return plat::E_FAIL;
  }
  plat::ByteReader r(object.data.data(), object.data.size());
  uint32_t vertexCount = 0, faceCount = 0;
  std::vector<Vector3> positions;
  std::vector<std::vector<uint32_t>> faces;
  if (!r.ReadU32(vertexCount) || !ReadVectors(r, vertexCount, &positions) ||
      !r.ReadU32(faceCount) || !ReadFaces(r, faceCount, &faces)) {
    Report(fileName, label + "its data is cut short");
    return plat::E_FAIL;
  }
  // 16-bit indices reach 65535 vertices; faces need 3 corners inside the vertex list.
  if (vertexCount > kMaxMeshVertices) {
    Report(fileName, label + "more than " + std::to_string(kMaxMeshVertices) + " vertices");
    return plat::E_FAIL;
  }
  // The XFileMesh constructor narrows these indices to 16 bits and later steps index the vertex
  // list with them unchecked, so every corner has to be proved in range here.
  for (const auto& face : faces) {
    if (face.size() < 3) {
      Report(fileName, label + "a face of fewer than 3 corners");
      return plat::E_FAIL;
    }
    for (uint32_t c : face)
      if (c >= vertexCount) {
        Report(fileName, label + "a face corner past the vertex list");
        return plat::E_FAIL;
      }
  }
  auto* mesh = new XFileMesh(object.name, positions, faces);
  for (const plat::XFileChild& c : object.children) {
    if (!c.object) continue;
    const plat::XFileObject& child = *c.object;
    plat::ByteReader cr(child.data.data(), child.data.size());
    if (child.templateName == "MeshMaterialList") {
      LoadXMaterialList(child, mesh);
    } else if (child.templateName == "MeshNormals") {
      uint32_t normalCount = 0, faceNormalCount = 0;
      std::vector<Vector3> normals;
      std::vector<std::vector<uint32_t>> faceNormals;
      if (!cr.ReadU32(normalCount) || !ReadVectors(cr, normalCount, &normals) ||
          !cr.ReadU32(faceNormalCount) || !ReadFaces(cr, faceNormalCount, &faceNormals)) {
        Report(fileName, label + "its normals are cut short");
        delete mesh;
        return plat::E_FAIL;
      }
      mesh->SetNormals(std::move(normals), std::move(faceNormals));
    } else if (child.templateName == "MeshTextureCoords") {
      uint32_t count = 0;
      if (!cr.ReadU32(count) || count > cr.Remaining() / 8) {
        Report(fileName, label + "its texture coordinates are cut short");
        delete mesh;
        return plat::E_FAIL;
      }
      // Coordinates pair with vertices by position in the list. A count that differs from the
      // vertex count drops the coordinates but keeps the mesh.
      if (count != vertexCount) continue;
      std::vector<float> pairs(2 * static_cast<size_t>(count));
      for (float& f : pairs) cr.ReadF32(f);
      mesh->SetTextureCoords(pairs);
    }
  }
  // Must come before Split, which copies the normals into the subsets and compares them when
  // welding.
  if (!mesh->hasNormals) mesh->ComputeNormals();
  // Split looks up normals and materials without range checks, so it may only run on a mesh that
  // passes here.
  if (const std::string why = mesh->CheckLimits(); !why.empty()) {
    Report(fileName, label + why);
    delete mesh;
    return plat::E_FAIL;
  }
  parent->AddChild(mesh);
  mesh->Split(settings);
  mesh->WhitenTexturedMaterials();
  return plat::kOk;
}

plat::HResult LoadXMaterialList(const plat::XFileObject& object, XFileMesh* mesh) {
  plat::ByteReader r(object.data.data(), object.data.size());
  std::vector<uint32_t> record;
  uint32_t word;
  while (r.ReadU32(word)) record.push_back(word);
  // The whole record is kept raw: word 2 + k is the material index of face k.
  mesh->SetMaterialList(std::move(record));
  for (const plat::XFileChild& c : object.children) {
    // A material may be written inside the list or be a reference to one elsewhere in the file;
    // both count, in child order, which is the order the face indices refer to.
    const plat::XFileObject* material = c.object ? c.object.get() : c.target;
    if (material && material->templateName == "Material") LoadXMaterial(*material, mesh);
  }
  return plat::kOk;
}

plat::HResult LoadXMaterial(const plat::XFileObject& object, XFileMesh* mesh) {
  // The row is added before anything can fail. A material with short data thus keeps its place
  // with the default white colours, and the indices of the materials after it do not shift.
  XMeshSubset& row = mesh->AddMaterial();
  plat::ByteReader r(object.data.data(), object.data.size());
  float f[11];
  for (float& v : f)
    if (!r.ReadF32(v)) return plat::E_FAIL;
  plat::D3DMATERIAL m{};
  // The eleven floats are four of diffuse, one of power, three of specular and three of emissive.
  // The file gives no ambient colour, so it follows the diffuse one.
  m.diffuse = {f[0], f[1], f[2], f[3]};
  m.ambient = m.diffuse;
  m.power = f[4];
  m.specular = {f[5], f[6], f[7], 0};
  m.emissive = {f[8], f[9], f[10], 0};
  row.material = m;
  if (object.children.empty() || !object.children[0].object) return plat::kOk;
  const plat::XFileObject& first = *object.children[0].object;
  if (first.templateName != "TextureFilename" || first.strings.empty()) return plat::kOk;
  const std::string& file = first.strings[0];
  if (file.empty()) return plat::kOk;
  if (file.size() >= kModelNameSize) {
    // The material list loader ignores this function's result; the flag is what makes CheckLimits
    // refuse the mesh later.
    mesh->textureNameTooLong = true;
    return plat::E_FAIL;
  }
  // The black key for the one texture that needs it; the name is compared as written.
  RegisterTextureName(file.c_str(), 0, file == "black-1.bmp" ? 2 : 0);
  // The extra byte copies the terminating zero; the length test above leaves room for it.
  std::memcpy(row.textureName, file.c_str(), file.size() + 1);
  return plat::kOk;
}
