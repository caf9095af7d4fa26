#pragma once
// Writes ".x" model files, text or binary (32-bit floats): the house models
// of the data set and the fixtures of the model tests.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct XMaterialSpec {
  std::string name;         // written as the object's name when not empty
  std::string referenceTo;  // not empty: written as a reference to that named material
  std::array<float, 4> faceColor{1, 1, 1, 1};
  float power = 0;
  std::array<float, 3> specular{0, 0, 0};
  std::array<float, 3> emissive{0, 0, 0};
  std::string texture;  // TextureFilename child when not empty
};

struct XMeshSpec {
  std::string name;
  std::vector<std::array<float, 3>> positions;
  std::vector<std::vector<uint32_t>> faces;
  // MeshNormals child when normals is not empty.
  std::vector<std::array<float, 3>> normals;
  std::vector<std::vector<uint32_t>> faceNormals;
  // MeshTextureCoords child when not empty.
  std::vector<std::array<float, 2>> texCoords;
  // MeshMaterialList child when materials is not empty.
  std::vector<XMaterialSpec> materials;
  std::vector<uint32_t> faceMaterials;
};

struct XFrameSpec {
  std::string name;
  bool hasMatrix = false;
  std::array<float, 16> matrix{};
  std::vector<XFrameSpec> frames;
  std::vector<XMeshSpec> meshes;
};

// Top-level objects in this order: the header, the named materials, the
// meshes, then the frames.
struct XModelSpec {
  std::vector<XMaterialSpec> materials;
  std::vector<XMeshSpec> meshes;
  std::vector<XFrameSpec> frames;
};

// The low-level stream the file is written through; tests use it to make
// files the model writer would never make.
class XEmitter {
 public:
  virtual ~XEmitter() = default;
  virtual void Open(const std::string& templateName, const std::string& name) = 0;
  virtual void Close() = 0;
  virtual void Reference(const std::string& name) = 0;
  virtual void Integer(uint32_t value) = 0;
  virtual void Float(float value) = 0;
  virtual void String(const std::string& value) = 0;
  // ';' ends a member, ',' parts array elements; binary files need neither.
  virtual void Separator(char c) = 0;
  virtual std::vector<uint8_t> Finish() = 0;
};

class XTextEmitter final : public XEmitter {
 public:
  XTextEmitter();
  void Open(const std::string& templateName, const std::string& name) override;
  void Close() override;
  void Reference(const std::string& name) override;
  void Integer(uint32_t value) override;
  void Float(float value) override;
  void String(const std::string& value) override;
  void Separator(char c) override;
  std::vector<uint8_t> Finish() override;

 private:
  void Indent();
  std::string out_;
  int depth_ = 0;
  bool lineStart_ = true;
};

class XBinaryEmitter final : public XEmitter {
 public:
  XBinaryEmitter();
  void Open(const std::string& templateName, const std::string& name) override;
  void Close() override;
  void Reference(const std::string& name) override;
  void Integer(uint32_t value) override;
  void Float(float value) override;
  void String(const std::string& value) override;
  void Separator(char) override {}
  std::vector<uint8_t> Finish() override;
  // Raw tokens, for hand-made files.
  void Token(uint16_t token);
  void Word(uint32_t value);
  void Name(const std::string& name);

 private:
  void Flush();
  std::vector<uint8_t> out_;
  std::vector<uint32_t> pending_;  // the list being gathered
  bool pendingFloats_ = false;
};

std::vector<uint8_t> WriteXModel(const XModelSpec& model, bool binary);
// Writes the model through any emitter (its head already written).
void EmitXModel(const XModelSpec& model, XEmitter& out);
// False when the file cannot be written.
bool SaveXModel(const std::string& path, const XModelSpec& model, bool binary);
